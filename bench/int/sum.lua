-- The arithmetic loop of intrpret_bench: the sum of 1..n, in the same shape
-- as the script (a while loop over locals).
local function sum(n)
    local s, i = 0, 1
    while i <= n do
        s = s + i
        i = i + 1
    end
    return s
end

print(sum(tonumber(arg[1])))
