-- Calls of short functions with arguments and return values in a loop. Argument: n.
local n = tonumber(arg[1])
local function add3(a, b, c) return a + b * c end
local function wrap(a, m) return a % m end
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    local s = 0
    local i = 0
    while i < n do
        s = wrap(add3(s, i, 3), 1000003)
        i = i + 1
    end
    return s
end)
