#!/usr/bin/env bash
# readme: the README typed top to bottom in one fresh clone of HEAD, as a new user
# would: every command of every ```sh block, in order, each on its own (a line ended
# by \ goes on), must succeed, with HOME a folder of its own; then what the blocks
# say holds: the run printed the line, the installs hold the program and its page
# where the README says and man finds it, the distribution build has Debian's
# hardening flags and links dynamically, and the packages and their checksums are
# there. The commands CI knows the README by are among them.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

for command in \
    'cmake -S . -B build && cmake --build build && ./build/word-chain' \
    'cmake -S . -B build && cmake --build build && ctest --test-dir build --output-on-failure' \
    'cmake -S . -B build-multi -G "Ninja Multi-Config" && cmake --build build-multi --config Release && ./build-multi/Release/word-chain'; do
    grep -qxF "$command" README.md || fail "README lacks the command: $command"
done

top=$PWD/build-ci/readme
rm -rf "$top"
mkdir -p "$top/home"
git clone -q . "$top/clone"
# One command a line, continuations joined, numbered by block.
awk '/^```sh$/ { block++; inside = 1; next }
    /^```$/ { inside = 0; next }
    inside { line = line $0; if (line ~ /\\$/) { sub(/\\$/, "", line); next }; print block "\t" line; line = "" }' \
    README.md >"$top/commands"
[[ -s $top/commands ]] || fail "README has no sh blocks"
n=0
while IFS=$'\t' read -r block command; do
    n=$((n + 1))
    echo "== README block $block: $command"
    (cd "$top/clone" && HOME=$top/home bash -o pipefail -c "$command") </dev/null >"$top/$n.out" 2>&1 ||
        { cat "$top/$n.out"; fail "README block $block failed: $command"; }
done <"$top/commands"

# Both runs of the program ended with the line.
for run in './build/word-chain' './build-multi/Release/word-chain'; do
    n=$(grep -nF "$run" "$top/commands" | head -n 1 | cut -d: -f1)
    [[ $n ]] || fail "README never runs $run"
    tail -n 1 "$top/$n.out" | cmp -s - tests/line.txt || fail "README's $run did not end with the line"
done
grep -h 'tests passed' "$top"/*.out | grep -c '^100% tests passed' | grep -qx 3 ||
    fail "README's three test commands did not all pass"
# The installs, where the README says, and man finds the page.
expect_tree "$top/home/.local"
PATH=$top/home/.local/bin:$PATH HOME=$top/home man -w word-chain | grep -qx "$top/home/.local/share/man/man1/word-chain.1" ||
    fail "man does not find the installed page"
staged=$top/clone/debian/tmp/usr
[[ -x $staged/bin/word-chain && -f $staged/share/man/man1/word-chain.1 ]] || fail "DESTDIR staged no install"
expect_link "$staged/bin/word-chain" dynamic-pie
cache=$top/clone/build-dist/CMakeCache.txt
for flag in -O2 -D_FORTIFY_SOURCE -fstack-protector-strong -Wl,-z,relro; do
    grep -E "^CMAKE_(CXX_FLAGS|EXE_LINKER_FLAGS):STRING=.*$flag" "$cache" >/dev/null ||
        fail "the distribution build lacks $flag"
done
name=word-chain-$(version)
for file in "$name-Linux-$(uname -m).tar.gz" "$name.tar.gz"; do
    [[ -f $top/clone/build/$file && -f $top/clone/build/$file.sha256 ]] || fail "README's packages lack $file"
done
