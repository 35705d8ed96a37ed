-- Recursive Fibonacci. Argument: n.
local n = tonumber(arg[1])
local function fib(k)
    if k < 2 then return k end
    return fib(k - 1) + fib(k - 2)
end
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    return fib(n)
end)
