-- The driver of every program: `work` runs once per line read from stdin and its result
-- goes back as one line, so the runner times each run alone, on its own clock, after the
-- chunk is compiled.
return function(work)
    for _ in io.lines() do
        local r = work()
        if math.type(r) == "integer" then r = r + 0.0 end
        io.write(string.format("%.15g", r), "\n")
        io.flush()
    end
end
