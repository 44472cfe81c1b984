-- The call loop of intrpret_bench: n calls of a one-argument procedure that
-- returns its argument plus one.
local function inc(x)
    return x + 1
end

local function calls(n)
    local i = 0
    while i < n do
        i = inc(i)
    end
    return i
end

print(calls(tonumber(arg[1])))
