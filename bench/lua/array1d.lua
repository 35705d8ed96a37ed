-- Fill a fresh 1-D array, then sum it. Argument: n.
local n = tonumber(arg[1])
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    local a = {}
    local i = 0
    while i < n do
        a[i] = i * 2
        i = i + 1
    end
    local s = 0
    i = 0
    while i < n do
        s = s + a[i]
        i = i + 1
    end
    return s
end)
