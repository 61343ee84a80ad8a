# Sums, from a callgrind output file, how often each function was called:
# prints "COUNT NAME" a line. Names are compressed as "(id) name" on first
# use and "(id)" after.
function name(spec,    id) {
    if (match(spec, /^\([0-9]+\)/)) {
        id = substr(spec, 2, RLENGTH - 2)
        if (length(spec) > RLENGTH + 1)
            names[id] = substr(spec, RLENGTH + 2)
        return names[id]
    }
    return spec
}
/^fn=/  { name(substr($0, 4)) }
/^cfn=/ { callee = name(substr($0, 5)) }
/^calls=/ { split(substr($0, 7), parts, " "); calls[callee] += parts[1] }
END { for (f in calls) print calls[f], f }
