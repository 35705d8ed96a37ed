-- A numeric loop with arithmetic. Argument: n.
local n = tonumber(arg[1])
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    local s = 0
    local i = 0
    while i < n do
        s = s + (i * 3 + 1) / 2 - (i % 7)
        i = i + 1
    end
    return s
end)
