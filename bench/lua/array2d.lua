-- Fill a fresh n x n array, then walk it. Argument: n.
local n = tonumber(arg[1])
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    local a = {}
    local i = 0
    while i < n do
        a[i] = {}
        local j = 0
        while j < n do
            a[i][j] = i + j
            j = j + 1
        end
        i = i + 1
    end
    local s = 0
    i = 0
    while i < n do
        local j = 0
        while j < n do
            s = s + a[i][j]
            j = j + 1
        end
        i = i + 1
    end
    return s
end)
