-- Fields of one object and of ten others reached through it. Argument: n.
local n = tonumber(arg[1])
local self = {x = 0, y = 0}
local others = {}
for k = 0, 9 do others[k] = {v = 0} end
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    self.x = 0
    self.y = 0
    for k = 0, 9 do others[k].v = 0 end
    local i = 0
    while i < n do
        self.x = self.x + 1
        self.y = self.y + self.x * 2
        local o = others[i % 10]
        o.v = o.v + self.x
        i = i + 1
    end
    local s = self.y
    for k = 0, 9 do s = s + others[k].v end
    return s
end)
