#!/usr/bin/env bash
# The design documents stay true to the code in what a script can tell:
#   - every repository path they name exists: a word whose first part is an entry of the source
#     root (`im/StoreWorker.cpp`, `tests/support/`, `.ci/run`), with `{a,b}` and `*` read as the
#     shell reads them. Build folders (`build*`) are outputs, not the repository's; a word holding
#     `<`, `>`, `$`, `~`, `:`, `=` or `@` is a pattern, an address or a setting, not a path;
#   - every `Class::member` they name exists: the class (a struct, a namespace, an enum) is
#     declared in a header of the tree, and the member is written as `Class::member` in the code or
#     declared in a header that declares the class or one of its bases. Comments do not count: a
#     member renamed in the code and still named in a comment is gone. Qt's, the standard
#     library's and JsonCpp's names are not ours to check.
# It starts only find, sort, grep and awk, and reads every source once: a second or two.
# Usage: scripts/check-docs.sh [source root] [document ...] (default: docs/ARCHITECTURE.md and
# CONTRIBUTING.md of the root). Prints each name that is not there; exits 1 when there is one.
set -euo pipefail
here=.
[[ $0 == */* ]] && here=${0%/*}
ROOT=${1:-"$here/.."}
cd "$ROOT"
shift || true
docs=("$@")
((${#docs[@]})) || docs=(docs/ARCHITECTURE.md CONTRIBUTING.md)

failures=0
report() {
    echo "$1" >&2
    failures=$((failures + 1))
}

declare -A root_entry
for entry in * .[!.]*; do
    [ -e "$entry" ] || continue
    case "$entry" in
    build* | .git) continue ;;
    esac
    root_entry[$entry]=1
done

# One brace pair, as the shell expands it: "im/A.{h,cpp}" is im/A.h and im/A.cpp.
expand_braces() {
    local word=$1 prefix inner suffix part
    if [[ $word != *\{*,*\}* ]]; then
        printf '%s\n' "$word"
        return
    fi
    prefix=${word%%\{*}
    inner=${word#*\{}
    suffix=${inner#*\}}
    inner=${inner%%\}*}
    IFS=, read -ra parts <<<"$inner"
    for part in "${parts[@]}"; do printf '%s\n' "$prefix$part$suffix"; done
}

path_exists() {
    local path=$1
    if [[ $path == *'*'* ]]; then
        compgen -G "$path" >/dev/null
    else
        [ -e "$path" ]
    fi
}

members_wanted=$(mktemp)
wanted=$(mktemp)
trap 'rm -f "$members_wanted" "$wanted"' EXIT

for doc in "${docs[@]}"; do
    if [ ! -f "$doc" ]; then
        report "$doc: no such document"
        continue
    fi
    # Paths: words split at blanks, backticks, brackets and quotes, trailing punctuation dropped.
    while IFS= read -r word; do
        word=${word%%\'s}
        word=${word%"${word##*[!.,;!?]}"}
        [[ $word == */* && $word != *[\<\>\$~:=@]* ]] || continue
        first=${word%%/*}
        [[ -n $first && -n ${root_entry[$first]+set} ]] || continue
        while IFS= read -r path; do
            path_exists "$path" || report "$doc: no path $path (named as $word)"
        done < <(expand_braces "$word")
    done < <(awk '{ gsub(/[][ \t`()"|]+/, "\n"); print }' "$doc" | sort -u)
    # Members: each pair of a chain (nim::Client::RegPushKeeper names nim::Client and
    # Client::RegPushKeeper).
    { grep -oE '[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)+' "$doc" || true; } |
        awk -v doc="$doc" -F'::' '{ for (i = 1; i < NF; ++i) print doc "\t" $i "::" $(i + 1) }' \
            >>"$members_wanted"
done

# One pass over every source: the types each header declares, every Class::member written, and
# the names each header declares; comments taken out first.
mapfile -d '' -t sources < <(
    find . -mindepth 1 \( -path './build*' -o -name '.*' \) -prune -o -type f \
        \( -name '*.h' -o -name '*.cpp' \) -print0)

if ((${#sources[@]})); then
    sort -u "$members_wanted" >"$wanted"
    missing=$(awk -F'\t' -v wantedFile="$wanted" '
        # The bases a class declaration lists, up to its brace: a member may be inherited.
        function take_bases(cls, text,    base) {
            while (match(text, /(public|protected|private)[ \t]+(virtual[ \t]+)?[A-Za-z_][A-Za-z0-9_:]*/)) {
                base = substr(text, RSTART, RLENGTH)
                sub(/^.*[ \t]/, "", base)
                sub(/^.*::/, "", base)
                bases[cls] = bases[cls] " " base
                text = substr(text, RSTART + RLENGTH)
            }
        }
        function follow_bases(line) {
            baseText = baseText " " line
            if (baseText ~ /[{;]/) {
                take_bases(baseOf, substr(baseText, 1, match(baseText, /[{;]/)))
                baseOf = ""
            }
        }
        function declared_in(file, line,    name, names, n, i, keyword) {
            while (match(line, /(^|[^A-Za-z0-9_])(enum[ \t]+class|enum[ \t]+struct|class|struct|namespace|enum)[ \t]+[A-Za-z_][A-Za-z0-9_:]*/)) {
                name = substr(line, RSTART, RLENGTH)
                keyword = name
                sub(/^.*[ \t]/, "", name)
                line = substr(line, RSTART + RLENGTH)
                # A forward declaration or a friend names a class declared elsewhere.
                if (line ~ /^[ \t]*;/)
                    continue
                if (keyword ~ /(class|struct)[ \t]/ && keyword !~ /enum/ && name !~ /::/) {
                    baseOf = name
                    baseText = ""
                    follow_bases(line)
                }
                # namespace a::b declares both.
                n = split(name, names, "::")
                for (i = 1; i <= n; ++i) {
                    if (names[i] != "" && !((names[i], file) in decl)) {
                        decl[names[i], file] = 1
                        declFiles[names[i]] = declFiles[names[i]] " " file
                    }
                }
            }
        }
        FILENAME == wantedFile { wanted[$1 "\t" $2] = 1; next }
        FNR == 1 {
            baseOf = ""
            file = FILENAME
            sub(/^\.\//, "", file)
            header = file ~ /\.h$/
        }
        {
            line = $0
            sub(/\/\/.*/, "", line)
            if (header && baseOf != "")
                follow_bases(line)
            else if (header)
                declared_in(file, line)
            rest = line
            while (match(rest, /[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*/)) {
                pair = substr(rest, RSTART, RLENGTH)
                written[pair] = 1
                rest = substr(rest, RSTART + index(pair, "::") + 1)
            }
            if (!header)
                next
            rest = line
            while (match(rest, /~?[A-Za-z_][A-Za-z0-9_]*[ \t]*([(;={,:[]|$)/)) {
                name = substr(rest, RSTART, RLENGTH)
                sub(/[ \t]*[(;={,:[]?$/, "", name)
                named[file, name] = 1
                rest = substr(rest, RSTART + RLENGTH)
                if (rest == "")
                    break
            }
        }
        function has_member(owner, member, depth,    files, n, i, parents) {
            n = split(declFiles[owner], files, " ")
            for (i = 1; i <= n; ++i) {
                if ((files[i], member) in named)
                    return 1
            }
            if (depth >= 8)
                return 0
            n = split(bases[owner], parents, " ")
            for (i = 1; i <= n; ++i) {
                if ((parents[i] in declFiles) && has_member(parents[i], member, depth + 1))
                    return 1
            }
            return 0
        }
        END {
            for (entry in wanted) {
                split(entry, parts, "\t")
                pair = parts[2]
                owner = substr(pair, 1, index(pair, "::") - 1)
                member = substr(pair, index(pair, "::") + 2)
                if (owner ~ /^(std|Qt|Json)$/ || owner ~ /^Q[A-Z]/)
                    continue
                if (!(owner in declFiles)) {
                    print parts[1] ": no class " owner " for " pair
                    continue
                }
                if (pair in written)
                    continue
                if (!has_member(owner, member, 0))
                    print parts[1] ": no member " pair " (" owner " is declared in" declFiles[owner] ")"
            }
        }' "$wanted" "${sources[@]}")
    if [ -n "$missing" ]; then
        while IFS= read -r line; do report "$line"; done <<<"$missing"
    fi
fi

[ "$failures" -eq 0 ] || {
    echo "check-docs: $failures name(s) the documents give are not in the tree" >&2
    exit 1
}
