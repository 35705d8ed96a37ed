-- Fill a 1-D array, then sum it. Arguments: n, repetitions.
local n, reps = tonumber(arg[1]) or 30000, tonumber(arg[2]) or 1
local t0 = os.clock()
local s
for _ = 1, reps do
    local a = {}
    local i = 0
    while i < n do
        a[i] = i * 2
        i = i + 1
    end
    s = 0
    i = 0
    while i < n do
        s = s + a[i]
        i = i + 1
    end
end
print(s, os.clock() - t0)
