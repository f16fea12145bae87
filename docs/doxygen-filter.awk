# Doxygen's input filter for the framework's headers (awk -f doxygen-filter.awk
# FILE). The headers' comments are plain // comments written for readers of
# the header; this makes Doxygen read them as documentation without changing
# the headers, by the rules the headers are written to:
#  - A comment on lines of its own documents the declaration that follows it
#    (// becomes ///). Where it stands over several declarations, one after
#    the other without a blank line between them, it documents each of them
#    (they become a Doxygen member group that shares the comment).
#  - A comment after a declaration or an enumerator on the same line (a line
#    that ends in ; or , before the comment) documents that line (///<).
# Other comments after code (closing braces of namespaces, preprocessor
# lines) are left alone.

function isComment(line) { return line ~ /^[ \t]*\/\/([^\/!<]|$)/ }
function isBlank(line) { return line ~ /^[ \t]*$/ }
function code(line) { sub(/[ \t]*\/\/.*$/, "", line); return line }
function braces(line,    opened, closed) {
    line = code(line)
    opened = gsub(/\{/, "{", line)
    closed = gsub(/\}/, "}", line)
    return opened - closed
}
function convert(line,    head) {
    if (isComment(line)) {
        sub(/\/\//, "///", line)
        return line
    }
    if (line !~ /^[ \t]*#/ && match(line, /[;,][ \t]*\/\/[ \t]?[^\/<]/)) {
        head = substr(line, 1, RSTART)
        rest = substr(line, RSTART + 1)
        sub(/^[ \t]*\/\/[ \t]?/, "", rest)
        if (head !~ /\/\//) {
            return head " ///< " rest
        }
    }
    return line
}
# Prints the held comment and the declarations after it; as a member group
# when the comment stands over more than one declaration.
function flush(    i) {
    if (held == 0) {
        return
    }
    if (grouping && declarations > 1) {
        print indent "///@{"
    }
    for (i = 1; i <= held; ++i) {
        print convert(buffer[i])
    }
    if (grouping && declarations > 1) {
        print indent "///@}"
    }
    held = 0
    grouping = 0
    declarations = 0
    inDeclarations = 0
}

{
    line = $0
    if (isComment(line)) {
        if (inDeclarations) {
            flush()
        }
        if (held == 0) {
            grouping = 1
            indent = line
            sub(/\/\/.*$/, "", indent)
        }
        buffer[++held] = line
        next
    }
    if (held > 0 && grouping && !isBlank(line) && line !~ /^[ \t]*#/ && line !~ /:[ \t]*$/ && braces(line) == 0 &&
        code(line) !~ /^[ \t]*\}/) {
        # A declaration line under the comment (one-line inline definitions included).
        inDeclarations = 1
        buffer[++held] = line
        # A declaration with a comment of its own is documented by that one.
        if (code(line) ~ /[;}][ \t]*$/ && code(line) == line) {
            ++declarations
        }
        next
    }
    if (held > 0 && !inDeclarations) {
        # The comment stands over something else (a class, a block): no group.
        grouping = 0
    }
    flush()
    print convert(line)
}

END { flush() }
