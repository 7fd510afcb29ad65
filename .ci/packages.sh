#!/usr/bin/env bash
# packages: the stripped install (GCC, and both static Clang builds, whose strip CMake
# picks badly); the binary package: its layout, its listing (order, owners, modes, the
# release date or SOURCE_DATE_EPOCH), the same bytes when another user packs another
# build with umask 077, under a build path holding brackets too, and a loud failure,
# leaving no file, when it would lack one or SOURCE_DATE_EPOCH is no count of seconds;
# the source package: exactly the tracked files less those git marks export-ignore,
# with fixed modes, the same bytes from another clone, user, folder, git settings,
# attributes file and CDPATH, naming uncommitted changes, and refusing without git,
# for a checkout git refuses and outside a checkout; inside it, the README's test
# command, and the refusal of an in-source build. What it makes lies in
# build-ci/packages/, and in the default builds' folders, whose packages it makes
# again each time. Each failure it provokes on purpose is announced as expected.
# A CDPATH of the caller's would send a relative cd to another folder.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh
build_unless_built gcc-static "${gcc_static[@]}"
build_unless_built clang-static "${clang_static[@]}"
build_unless_built clang-libcxx "${clang_libcxx[@]}"
out="build-ci/packages"
fresh "$out"
# The packages an earlier run made in the default build's folder go too.
rm -rf build-ci/gcc-static/*.tar.gz build-ci/gcc-static/*.sha256 build-ci/gcc-static/_CPack_Packages
other=
trap 'if [[ $other ]]; then rm -rf "$other"; fi' EXIT
name=word-chain-$(version)
binary=$name-Linux-$(uname -m).tar.gz

# The install the README gives, and the binary package: the same stripped layout.
cmake --install build-ci/gcc-static --strip --prefix "$PWD/$out/install"
expect_tree "$out/install"
(cd build-ci/gcc-static && umask 022 && cpack && sha256sum -c "$binary.sha256")
mkdir "$out/binary"
tar -xzf "build-ci/gcc-static/$binary" -C "$out/binary"
expect_tree "$out/binary/${binary%.tar.gz}"
echo "== expected to fail: cpack of the source package"
if (cd build-ci/gcc-static && cpack --config CPackSourceConfig.cmake) >"$out/cpack-source.log" 2>&1; then
    fail "cpack made a source package of the folder as it lies"
fi
expect_message "$out/cpack-source.log" "word-chain: cpack: make the source package with"
# The strip CMake gives Clang can't strip every program: the install must be
# stripped all the same.
for build in clang-static clang-libcxx; do
    cmake --install "build-ci/$build" --strip --prefix "$PWD/$out/install-$build" >/dev/null
    expect_tree "$out/install-$build"
done

# The binary package's bytes: name order, owner 0/0, fixed modes, the release date or
# SOURCE_DATE_EPOCH as every time, gzip storing no name or time.
release=$(sed -n 's/^set(WORD_CHAIN_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)
top=${binary%.tar.gz}
expected_listing() { # TIME
    printf '%s 0/0 %s %s\n' \
        drwxr-xr-x "$1" "$top/" drwxr-xr-x "$1" "$top/bin/" -rwxr-xr-x "$1" "$top/bin/word-chain" \
        drwxr-xr-x "$1" "$top/share/" drwxr-xr-x "$1" "$top/share/doc/" \
        drwxr-xr-x "$1" "$top/share/doc/word-chain/" -rw-r--r-- "$1" "$top/share/doc/word-chain/LICENSE" \
        drwxr-xr-x "$1" "$top/share/man/" \
        drwxr-xr-x "$1" "$top/share/man/man1/" -rw-r--r-- "$1" "$top/share/man/man1/word-chain.1"
}
listing() { # PACKAGE
    TZ=UTC tar -tvzf "$1" --numeric-owner --full-time | awk '{ print $1, $2, $4 "T" $5, $6 }'
}
expected_listing "${release}T00:00:00" >"$out/binary.want"
listing "build-ci/gcc-static/$binary" >"$out/binary.got"
cmp -s "$out/binary.want" "$out/binary.got" ||
    fail "the binary package lists: $(cat "$out/binary.got")"
[[ $(od -An -tx1 -j4 -N4 "build-ci/gcc-static/$binary") == ' 00 00 00 00' ]] ||
    fail "the binary package's gzip header holds a time"
(cd build-ci/gcc-static && umask 022 && SOURCE_DATE_EPOCH=1000000000 cpack >/dev/null)
expected_listing 2001-09-09T01:46:40 >"$out/binary.want"
listing "build-ci/gcc-static/$binary" >"$out/binary.got"
cmp -s "$out/binary.want" "$out/binary.got" ||
    fail "with SOURCE_DATE_EPOCH set, the binary package lists: $(cat "$out/binary.got")"
# A package that would lack the program and the page (an install component that
# holds nothing) fails, naming them, and leaves no file.
echo "== expected to fail: cpack of an empty component"
if (cd build-ci/gcc-static && cpack -D "CPACK_INSTALL_CMAKE_PROJECTS=$PWD;word-chain;none;/") \
    >"$out/empty-component.log" 2>&1; then
    fail "cpack packed an empty component: $(cat "$out/empty-component.log")"
fi
expect_message "$out/empty-component.log" "lacks bin/word-chain, share/man/man1/word-chain.1, share/doc/word-chain/LICENSE; no package made"
for file in build-ci/gcc-static/*.tar.gz* build-ci/gcc-static/_CPack_Packages/*/TGZ/*.tar.gz; do
    if [[ -e $file ]]; then fail "the failed cpack left $file"; fi
done
# A SOURCE_DATE_EPOCH that is no count of seconds fails, naming it, and leaves no file.
echo "== expected to fail: cpack with SOURCE_DATE_EPOCH=yesterday"
if (cd build-ci/gcc-static && SOURCE_DATE_EPOCH=yesterday cpack) >"$out/bad-epoch.log" 2>&1; then
    fail "cpack packed with SOURCE_DATE_EPOCH=yesterday: $(cat "$out/bad-epoch.log")"
fi
expect_message "$out/bad-epoch.log" "SOURCE_DATE_EPOCH is not a count of seconds: yesterday"
for file in build-ci/gcc-static/*.tar.gz* build-ci/gcc-static/_CPack_Packages/*/TGZ/*.tar.gz; do
    if [[ -e $file ]]; then fail "the failed cpack left $file"; fi
done
(cd build-ci/gcc-static && umask 022 && cpack >/dev/null)

# Under a build path holding brackets, which CPack's own file matching once missed,
# the package is whole.
echo "== $out/b[2]"
cmake -S . -B "$out/b[2]" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/b[2]" -j "$(nproc)" >/dev/null
(cd "$out/b[2]" && cpack >/dev/null) || fail "cpack failed under $out/b[2]"
mkdir "$out/bracket"
tar -xzf "$out/b[2]/$binary" -C "$out/bracket"
expect_tree "$out/bracket/$top"
# The source package: exactly the tracked files less those git marks export-ignore
# (or that lie in a folder so marked), with fixed modes.
echo "== source package"
cmake --build build-ci/gcc-static --target dist
(cd build-ci/gcc-static && sha256sum -c "$name.tar.gz.sha256")
package=build-ci/gcc-static/$name.tar.gz
git ls-files | awk -F/ '{ p = ""; for (i = 1; i <= NF; i++) { p = p (i > 1 ? "/" : "") $i; print p } }' |
    sort -u | git check-attr --stdin export-ignore | sed -n 's/: export-ignore: set$//p' >"$out/ignored.list"
[[ -s $out/ignored.list ]] || fail "git marks nothing export-ignore"
git ls-files | awk 'NR == FNR { ignored[$0]; next }
    { p = ""; n = split($0, part, "/"); keep = 1
      for (i = 1; i <= n; i++) { p = p (i > 1 ? "/" : "") part[i]; if (p in ignored) keep = 0 }
      if (keep) print }' "$out/ignored.list" - | sed "s|^|$name/|" | sort >"$out/tracked.list"
tar -tzf "$package" | grep -v '/$' | sort >"$out/package.list"
cmp "$out/tracked.list" "$out/package.list" || fail "the source package does not hold exactly the tracked files"
if tar -tvzf "$package" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/' | grep . >&2; then
    fail "the source package holds entries of other modes (above)"
fi

# The same bytes from another clone made by another user in another folder, with that
# user's own git settings, with the clone's own attributes file, and with CDPATH set.
other=$(mktemp -d)
git bundle create "$other/head.bundle" HEAD
runner=()
if ((EUID == 0)); then
    chown -R nobody "$other"
    runner=(runuser -u nobody --)
fi
# shellcheck disable=SC2016 # expanded by the inner shell
"${runner[@]}" env HOME="$other" sh -c 'cd "$1" &&
    git -c init.defaultBranch=main -c advice.detachedHead=false clone -q head.bundle src &&
    cmake -S src -B src/build -DBUILD_TESTING=OFF >/dev/null && cmake --build src/build --target dist' sh "$other"
cmp "$package" "$other/src/build/$name.tar.gz" || fail "the source package differs between clones"
mkdir -p "$other/home/.config/git"
printf '[core]\n\tautocrlf = true\n[tar]\n\tumask = 0077\n[tar "tar.gz"]\n\tcommand = gzip -c -1\n' \
    >"$other/home/.gitconfig"
echo '* text eol=crlf' >"$other/home/.config/git/attributes"
mkdir "$other/settings"
HOME=$other/home XDG_CONFIG_HOME=$other/home/.config sh packaging/dist.sh . "$name" "$other/settings"
cmp "$package" "$other/settings/$name.tar.gz" || fail "the maker's git settings changed the source package"
git clone -q . "$other/attributes"
printf '* text eol=crlf\nREADME.md export-ignore\n' >"$other/attributes/.git/info/attributes"
sh packaging/dist.sh "$other/attributes" "$name" "$other/attributes" 2>/dev/null
cmp "$package" "$other/attributes/$name.tar.gz" || fail "the clone's own attributes file changed the source package"
# Through CDPATH, cd would find (and print) another folder of the same name.
mkdir -p "$other/cdpath/out" "$other/out"
(cd "$other" && CDPATH=$other/cdpath sh "$OLDPWD/packaging/dist.sh" "$OLDPWD" "$name" out)
cmp "$package" "$other/out/$name.tar.gz" || fail "dist with CDPATH set made another package"
[[ -z $(ls -A "$other/cdpath/out") ]] || fail "dist with CDPATH set wrote into a folder CDPATH named"
rm -rf "$other"
other=

# The binary package: the same bytes when another user packs another build of the
# commit, in another folder, with umask 077.
other=$(mktemp -d)
git archive --format=tar HEAD | tar -xf - -C "$other"
if ((EUID == 0)); then
    chown -R nobody "$other"
    # shellcheck disable=SC2016 # expanded by the inner shell
    runuser -u nobody -- sh -c 'umask 077 && cd "$1" &&
        cmake -S . -B packer -DBUILD_TESTING=OFF >/dev/null && cmake --build packer >/dev/null &&
        cd packer && cpack >/dev/null' sh "$other"
    cmp "build-ci/gcc-static/$binary" "$other/packer/$binary" ||
        fail "another user with umask 077 packed other bytes"
else
    echo "== the binary package packed by another user: skipped (needs root)"
fi
rm -rf "$other"
other=

# Uncommitted changes are named, and left out: the package still holds HEAD.
git clone -q . "$out/dirty"
echo change >>"$out/dirty/main.cpp"
sh packaging/dist.sh "$out/dirty" "$name" "$out/dirty" 2>"$out/dirty.err"
expect_line "$out/dirty.err" 'tracked files have uncommitted changes'
cmp "$package" "$out/dirty/$name.tar.gz" || fail "dist packed uncommitted changes"
# Without git, or with git refusing the checkout, dist says why and leaves no file.
path_without "$out/no-git" git
mkdir "$out/no-git-out"
echo "== expected to fail: dist without git"
if PATH=$PWD/$out/no-git sh packaging/dist.sh . "$name" "$out/no-git-out" 2>"$out/no-git.err"; then
    fail "dist succeeded without git"
fi
grep -qx 'word-chain: dist: git is missing; the source package is made with git archive' "$out/no-git.err" ||
    fail "dist did not say git is missing: $(cat "$out/no-git.err")"
if ((EUID == 0)); then
    git clone -q . "$out/foreign"
    chown -R nobody "$out/foreign"
    echo "== expected to fail: dist of a checkout another user owns"
    # Only git's own rule decides, not this machine's safe.directory settings.
    if GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 \
        sh packaging/dist.sh "$out/foreign" "$name" "$out/no-git-out" 2>"$out/foreign.err"; then
        fail "dist packed a checkout that git refuses"
    fi
    if [[ $(head -n 1 "$out/foreign.err") != *'dubious ownership'* ||
        $(tail -n 1 "$out/foreign.err") != "word-chain: dist: git can't read the checkout $out/foreign" ]]; then
        fail "dist did not give git's reason, then its own: $(cat "$out/foreign.err")"
    fi
fi
[[ -z $(ls -A "$out/no-git-out") ]] || fail "a failed dist left: $(ls -A "$out/no-git-out")"

readme_test=$(readme_command 'ctest --test-dir build ')
mkdir "$out/source"
tar -xzf "$package" -C "$out/source"
echo "== source package: $readme_test"
(cd "$out/source/$name" && eval "$readme_test")
# An unpacked package is no checkout, though it lies inside this one.
echo "== expected to fail: dist outside a git checkout"
if cmake --build "$out/source/$name/build" --target dist; then
    fail "dist made a package outside a git checkout"
fi
# Configure refuses to build among the sources.
echo "== expected to fail: configure among the sources"
if (cd "$out/source/$name" && cmake . >/dev/null 2>&1); then
    fail "configure accepted an in-source build"
fi
