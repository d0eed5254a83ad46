on t(a, b)
set x to {1, "two", true, missing value}
repeat with i in x
if i is 1 then set y to i as text
end repeat
considering case
return ("A" is less than "b") and not (count of x is 3)
end considering
end t
