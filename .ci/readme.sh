#!/usr/bin/env bash
# readme: the README typed top to bottom in one fresh clone of HEAD, as a new user
# would: every command of every ```sh block, in order, each on its own (a line ended
# by \ goes on), must succeed, with HOME a folder of its own; then what the blocks
# say holds: its first two blocks are one command each, one that builds and runs
# the program and one that builds and passes the tests; the runs printed the line;
# each install into ~/.local holds the program and its page, and man finds the page;
# the uninstall leaves nothing, after cpack too; the distribution build got Debian's
# flags (read from what reached the compiler and the linker, and from the program)
# and links dynamically, and its configure stops with a non-zero status where
# dpkg-buildflags is missing; and the packages and their checksums are there.
# A CDPATH of the caller's would send a relative cd to another folder.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

top=$PWD/build-ci/readme
fresh "$top"
mkdir "$top/home"
git clone -q . "$top/clone"
readme_commands >"$top/commands"
[[ -s $top/commands ]] || fail "README has no sh blocks"
# The first screen's two one-line commands.
for block in 1 2; do
    [[ $(grep -c "^$block"$'\t' "$top/commands") == 1 ]] || fail "README's block $block is not one command"
done
grep -qE $'^1\t.*&& \\./build/word-chain$' "$top/commands" || fail "README's first block does not build and run the program"
grep -qE $'^2\t.*&& ctest --test-dir build ' "$top/commands" || fail "README's second block does not build and run the tests"

# readme_run COMMAND: runs the README's COMMAND as a new user types it, in the clone.
readme_run() {
    (cd "$top/clone" && HOME=$top/home bash -o pipefail -c "$1") </dev/null
}

n=0
while IFS=$'\t' read -r block command; do
    n=$((n + 1))
    echo "== README block $block: $command"
    # Each install into ~/.local is checked on its own.
    installs=
    # shellcheck disable=SC2016 # the README's own text
    if [[ $command == *'--prefix "$HOME/.local"'* ]]; then
        installs=yes
        rm -rf "$top/home/.local"
    fi
    logged "$top/$n.out" "README block $block ($command)" readme_run "$command"
    if [[ $installs ]]; then
        expect_tree "$top/home/.local"
        # Only once ~/.local/bin is on PATH.
        if HOME=$top/home man -w word-chain >/dev/null 2>&1; then
            fail "man finds the installed page without ~/.local/bin on PATH"
        fi
        PATH=$top/home/.local/bin:$PATH HOME=$top/home man -w word-chain |
            grep -qx "$top/home/.local/share/man/man1/word-chain.1" || fail "man does not find the installed page"
    fi
    # shellcheck disable=SC2016 # the README's own text
    if [[ $command == 'rm -f "$HOME/.local/'* ]]; then
        [[ -z $(find "$top/home/.local" -type f) ]] || fail "README's uninstall left: $(find "$top/home/.local" -type f)"
        [[ -d $top/home/.local/bin && -d $top/home/.local/share/man/man1 ]] ||
            fail "README's uninstall took the folders too"
    fi
done <"$top/commands"

# The uninstall works after cpack has run too (it writes install_manifest.txt anew).
install=$(readme_command '^cmake --install build --strip --prefix')
# shellcheck disable=SC2016 # the README's own text
uninstall=$(readme_command '^rm -f "\$HOME/\.local/bin/word-chain"')
pack=$(readme_command '^\(cd build && cpack\)')
for command in "$install" "$pack" "$uninstall"; do
    logged "$top/again.out" "README's $command" readme_run "$command"
done
[[ -z $(find "$top/home/.local" -type f) ]] || fail "after cpack, README's uninstall left: $(find "$top/home/.local" -type f)"

# Both runs of the program ended with the line.
for run in './build/word-chain' './build-multi/Release/word-chain'; do
    n=$(grep -nF "$run" "$top/commands" | head -n 1 | cut -d: -f1)
    [[ $n ]] || fail "README never runs $run"
    tail -n 1 "$top/$n.out" | cmp -s - tests/line.txt || fail "README's $run did not end with the line"
done
grep -h 'tests passed' "$top"/*.out | grep -c '^100% tests passed' | grep -qx 3 ||
    fail "README's three test commands did not all pass"

# The distribution build.
staged=$top/clone/debian/tmp/usr
[[ -x $staged/bin/word-chain && -f $staged/share/man/man1/word-chain.1 ]] || fail "DESTDIR staged no install"
expect_link "$staged/bin/word-chain" dynamic-pie
dist=$top/clone/build-dist
# What the compiler was given, as its debug information records it, and what the
# program holds: fortified calls and the stack protector.
producer=$(grep -m 1 DW_AT_producer <(readelf --debug-dump=info "$dist/word-chain")) ||
    fail "the distribution build's program holds no debug information (no -g)"
for flag in -O2 -fstack-protector-strong; do
    [[ $producer == *" $flag"* ]] || fail "the distribution build was compiled without $flag: $producer"
done
symbols=$(readelf --dyn-syms -W "$dist/word-chain")
for symbol in __fprintf_chk __stack_chk_fail; do
    [[ $symbols == *" $symbol@"* ]] || fail "the distribution build's program calls no $symbol"
done
# What the linker was given: relro is on by default, so only the command shows it.
link=$dist/CMakeFiles/word-chain.dir/link.txt
[[ -f $link ]] || link=$dist/build.ninja
grep -qF -- -Wl,-z,relro "$link" || fail "the distribution build was linked without -Wl,-z,relro"
# Without dpkg-buildflags, its configure fails rather than configuring without flags.
configure_dist=$(readme_command '^.*dpkg-buildflags.*cmake -S \. -B build-dist ')
path_without "$top/no-dpkg" dpkg-buildflags
rm -rf "$top/clone/build-dist"
echo "== expected to fail: the README's distribution configure without dpkg-buildflags"
if (cd "$top/clone" && PATH=$top/no-dpkg HOME=$top/home bash -c "$configure_dist") >"$top/no-dpkg.out" 2>&1; then
    fail "without dpkg-buildflags, the README's distribution configure succeeded: $(cat "$top/no-dpkg.out")"
fi
[[ ! -e $top/clone/build-dist ]] || fail "without dpkg-buildflags, the README's distribution configure made build-dist"

name=word-chain-$(version)
for file in "$name-Linux-$(uname -m).tar.gz" "$name.tar.gz"; do
    [[ -f $top/clone/build/$file && -f $top/clone/build/$file.sha256 ]] || fail "README's packages lack $file"
done
