-- Fill a 2-D array, then walk it. Arguments: n, repetitions.
local n, reps = tonumber(arg[1]) or 150, tonumber(arg[2]) or 1
local t0 = os.clock()
local s
for _ = 1, reps do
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
    s = 0
    i = 0
    while i < n do
        local j = 0
        while j < n do
            s = s + a[i][j]
            j = j + 1
        end
        i = i + 1
    end
end
print(s, os.clock() - t0)
