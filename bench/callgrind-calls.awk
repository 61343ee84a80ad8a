# Sums, from a callgrind output file, how often each function was called:
# prints "COUNT NAME" a line. Names are compressed as "(id) name" on first
# use and "(id)" after.
function name(field,    id) {
    if (match(field, /^\([0-9]+\)/)) {
        id = substr(field, 2, RLENGTH - 2)
        if (length(field) > RLENGTH + 1)
            names[id] = substr(field, RLENGTH + 2)
        return names[id]
    }
    return field
}
/^fn=/  { name(substr($0, 4)) }
/^cfn=/ { callee = name(substr($0, 5)) }
/^calls=/ { split(substr($0, 7), parts, " "); calls[callee] += parts[1] }
END { for (f in calls) print calls[f], f }
