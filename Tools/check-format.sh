#!/usr/bin/env bash
# Checks that every C and C++ file of the tree (tracked, or new and not ignored) is as clang-format 14 lays it
# out under .clang-format; lists the files that are not and fails. Tools/test.sh runs it first.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tovrel_install
cd "$TOVREL_ROOT"

# The tree's C and C++ files; outside a git checkout, those under the source folders.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'
    else
        find Source Libraries Tests Benchmarks Tools -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
            -o -name '*.h' -o -name '*.hpp' \) -print0
    fi
}

files=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] && files+=("$file")
done < <(sources)
if [ ${#files[@]} -eq 0 ]; then
    echo "Formatting: no C or C++ files found under $TOVREL_ROOT"
    exit 1
fi

if report="$(clang-format-14 --dry-run --Werror "${files[@]}" 2>&1)"; then
    echo "Formatting: ${#files[@]} files as clang-format lays them out"
    exit 0
fi

off="$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*$/\1/p' <<<"$report" | sort -u)"
if [ -z "$off" ]; then
    echo "$report" # clang-format itself failed
    exit 1
fi
echo "Formatting: these files are not as clang-format lays them out:"
sed 's/^/    /' <<<"$off"
echo "Fix them with: clang-format-14 -i <file>..."
exit 1
