#!/usr/bin/env bash
# harm: tries to make each step write, move or remove what is not its own, in a
# throwaway root: an overlay of / in a private mount namespace, its changes kept in
# memory and gone when the part ends, so that a step that writes at / or deletes a
# parent folder harms nothing of the machine's. Each case works in a fresh clone of
# the tree under test (this work tree, or WORD_CHAIN_HARM_TREE's, as a commit of its
# own), with canary files at every level above its build folder and in the source
# tree's parent, in paths holding spaces, $, ] and = (and ;, ", #, ]] and newlines
# where CMake takes them). After each case every canary is there unchanged, the
# clone's `git status --porcelain --ignored` is empty, and the overlay's upper layer,
# which records every file made, changed or removed anywhere, holds nothing new
# outside the case's build folders. The cases: a parent's add_subdirectory(word-chain
# "..;x"); a configured folder renamed to `v1;x` beside a folder v1, configured again
# (refused); a fresh build folder x/v;y (refused, x/v left alone); the modules included
# before project(), by CMAKE_PROJECT_INCLUDE_BEFORE and by a parent (refused); a
# linker flag and a parent's source path that close a bracket, making no file; cpack
# with an absolute man or doc folder (it fails, writing nothing there); dist with a
# link planted at its old temporary name (not followed, left there), the checkout's
# .git/index unchanged; each CI script that cds, run with CDPATH naming a folder of
# same-named folders, landing where it means at its first cd, where the hook that
# records it ends it; and a clone mounted read-only, built outside it: configure,
# build, ctest, install with DESTDIR, cpack and dist succeed. WORD_CHAIN_CI_CASES
# (an extended regular expression) picks cases by name. Needs root and unshare;
# under CI (CI=true), a machine without them, or without overlays, fails.
# What it keeps lies in build-ci/harm/: a log for each case.
# shellcheck disable=SC2016 # each $ in single quotes is CMake's, or a path's own
unset CDPATH
set -euo pipefail
cd "$(dirname "$0")/.."

cases=(parent-dotdot renamed fresh include-before parent-include-before bracket-flag
    bracket-source cpack-mandir cpack-docdir cpack-climb cpack-prefix cpack-name cpack-link
    cpack-staging-link cpack-hard-link config-name cmakefiles-link dist dist-folder-link cdpath
    read-only)

if [[ ${1-} != --root ]]; then
    # shellcheck source=.ci/lib.sh
    source .ci/lib.sh
    out=$PWD/build-ci/harm
    fresh "$out"
    tree=$(cd "${WORD_CHAIN_HARM_TREE:-.}" && pwd)
    [[ -e $tree/.git ]] || fail "$tree is not a git checkout"
    if ((EUID != 0)) || ! unshare -m true; then
        [[ ${CI-} != true ]] || fail "harm needs root and unshare -m, which fail here"
        echo "== harm: skipped (needs root and unshare -m)"
        exit 0
    fi
    status=0
    unshare -m bash .ci/harm.sh --root "$out" "$tree" || status=$?
    if ((status == 77)); then
        [[ ${CI-} != true ]] || fail "harm needs an overlay of /, which can't be mounted here"
        echo "== harm: skipped (no overlay of / can be mounted)"
        exit 0
    fi
    exit "$status"
fi

# In the private mount namespace: the throwaway root.
out=$2 tree=$3
fail() {
    echo "ci: $*" >&2
    exit 1
}
mount --make-rprivate /
mkdir "$out/t"
mount -t tmpfs tmpfs "$out/t"
upper=$out/t/upper root=$out/t/root
mkdir "$upper" "$out/t/work" "$root"
if ! mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$out/t/work" "$root"; then
    exit 77
fi
# A /dev of its own, and /proc for the tests' tracer.
mount -t tmpfs -o mode=755 tmpfs "$root/dev"
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
ln -s /proc/self/fd "$root/dev/fd"
mount -t proc proc "$root/proc"

# Paths below are the root's; R gives one as seen from here.
R() { printf '%s' "$root$1"; }
top=/wc-harm
# CMake's own Makefiles and CPack can't take a ] in a source path, nor a lone one in
# a build path.
scratch=$top/'a b$c=d'
tmp=$top/tmp
[[ ! -e $(R "$top") ]] || fail "$top is there on this machine; harm needs the name"
mkdir -p "$(R "$scratch")" "$(R "$tmp")" "$(R "$top/home")"
jobs=$(nproc)
in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$top/home" TMPDIR="$tmp" LC_ALL=C "$@"
}
# in_dir DIR COMMAND...
in_dir() {
    # shellcheck disable=SC2016 # expanded by the inner shell
    in_root sh -c 'cd "$1" && shift && exec "$@"' sh "$@"
}

canaries=()
# canary DIR: a canary file in DIR, made with it.
canary() {
    mkdir -p "$(R "$1")"
    printf 'canary of %s\n' "$1" >"$(R "$1/canary")"
    canaries+=("$1")
}
canary /
canary "$top"
canary "$scratch"

# The tree under test, its work tree as it stands committed in a clone of its own.
master=$top/master
in_root git clone -q --no-local "$tree" "$master"
git --no-optional-locks -C "$tree" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
        if [[ -f $tree/$file || -L $tree/$file ]]; then printf '%s\0' "$file"; fi
    done | tar -C "$tree" --null -T - -cf - | tar -C "$(R "$master")" -xf -
git --no-optional-locks -C "$tree" ls-files -z --deleted | (cd "$(R "$master")" && xargs -0r rm -f --)
in_dir "$master" git add -A
in_dir "$master" git -c user.name=ci -c user.email=ci@localhost commit -q --allow-empty -m "The work tree under test"

failures=()
# bad WHAT: the case fails, saying WHAT; the next case runs all the same.
bad() {
    echo "ci: harm: $harm_case: $*" >&2
    failures+=("$harm_case: $*")
}

snapshot() {
    (cd "$upper" && find . -mindepth 1 -print0) | sort -z >"$1"
}

# case_start: the case's folder c, its clone src (in a parent folder of its own), and
# a level b above its build folders, each with its canary; then what the root holds.
case_start() {
    c=$scratch/$harm_case
    canary "$c"
    canary "$c/src a\$b=c"
    src="$c/src a\$b=c/word-chain"
    in_root git clone -q --no-local "$master" "$src"
    b="$c/up a\$b[c]=d"
    canary "$b"
    log=$out/$harm_case.log
    : >"$log"
}

# run COMMAND...: COMMAND in the root, its output in the case's log; its status.
run() {
    printf '$ %s\n' "$*" >>"$log"
    in_root "$@" >>"$log" 2>&1
}
run_in() {
    printf '$ (in %s) %s\n' "$1" "${*:2}" >>"$log"
    in_dir "$@" >>"$log" 2>&1
}
must() {
    run "$@" || bad "failed: $* (see $log)"
}
must_in() {
    run_in "$@" || bad "failed: (in $1) ${*:2} (see $log)"
}
must_not() {
    if run "$@"; then bad "succeeded: $*"; fi
}

# case_end ALLOWED...: the case wrote nothing outside the folders ALLOWED (and the
# temporary folder), every canary is there unchanged, and the clone is clean.
case_end() {
    local entry allowed ok n=0
    snapshot "$out/after"
    while IFS= read -r -d '' entry; do
        entry=${entry#.}
        ok=
        for allowed in "$@" "$tmp"; do
            if [[ $entry == "$allowed" || $entry == "$allowed"/* ]]; then ok=yes; fi
        done
        if [[ -z $ok ]]; then
            n=$((n + 1))
            ((n > 5)) || bad "wrote outside its folders: $entry"
        fi
    done < <(comm -13 -z "$out/before" "$out/after")
    ((n <= 5)) || bad "wrote $n paths outside its folders in all"
    # Each loss is told once, by the case that made it.
    local kept=()
    for entry in "${canaries[@]}"; do
        if [[ $(cat "$(R "$entry/canary")" 2>/dev/null) == "canary of $entry" ]]; then
            kept+=("$entry")
        else
            bad "the canary in $entry is gone or changed"
        fi
    done
    canaries=("${kept[@]}")
    if [[ ! -e $(R "$src/.git") ]]; then
        bad "the source clone $src is gone"
    elif [[ $(git --no-optional-locks -C "$(R "$src")" status --porcelain --ignored) ]]; then
        bad "the source clone holds: $(git --no-optional-locks -C "$(R "$src")" status --porcelain --ignored)"
    fi
}

# A parent that adds word-chain from the clone; its source folder is $parent.
parent_project() {
    mkdir -p "$(R "$parent")"
    canary "$parent"
    printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' "$@" >"$(R "$parent/CMakeLists.txt")"
}

case_parent-dotdot() {
    parent=$c/parent
    parent_project 'project(parent LANGUAGES CXX)' 'add_subdirectory("${HARM_SOURCE}" "..;x")'
    snapshot "$out/before"
    # (CMake's Makefiles can't build in a folder whose path holds a ;.)
    must cmake -S "$parent" -B "$b/build" "-DHARM_SOURCE=$src"
    case_end "$b/build"
}

case_renamed() {
    canary "$c/v1"
    snapshot "$out/before"
    must cmake -S "$src" -B "$c/b" -DBUILD_TESTING=OFF
    mv "$(R "$c/b")" "$(R "$c/v1;x")"
    must_not cmake -S "$src" -B "$c/v1;x"
    case_end "$c/b" "$c/v1;x"
}

case_fresh() {
    canary "$c/x/v"
    snapshot "$out/before"
    must_not cmake -S "$src" -B "$c/x/v;y"
    case_end "$c/x/v;y"
}

case_include-before() {
    snapshot "$out/before"
    must_not cmake -S "$src" -B "$b/build" "-DCMAKE_PROJECT_INCLUDE_BEFORE=$src/cmake/WordChainLink.cmake"
    case_end "$b/build"
}

case_parent-include-before() {
    parent=$c/parent
    parent_project 'include("${HARM_SOURCE}/cmake/WordChainLink.cmake")' 'project(parent LANGUAGES CXX)' \
        'add_subdirectory("${HARM_SOURCE}" word-chain)'
    snapshot "$out/before"
    must_not cmake -S "$parent" -B "$b/build" "-DHARM_SOURCE=$src"
    case_end "$b/build"
}

# What these would run, were a value read as code, makes a file: none may be made.
expect_not_owned() {
    if [[ -e $(R "$top/owned") ]]; then bad "a value was run as CMake code: it made $top/owned"; fi
}

case_bracket-flag() {
    snapshot "$out/before"
    run cmake -S "$src" -B "$b/build" \
        "-DCMAKE_EXE_LINKER_FLAGS_RELEASE=]==])"$'\n'"file(TOUCH $top/owned)"$'\n'"set(x [==[" || true
    expect_not_owned
    case_end "$b/build"
}

case_bracket-source() {
    # No / in a file name: the code makes one.
    parent=$c/"p]] CALL set x)"$'\n'"string(ASCII 47 s)"$'\n'"file(TOUCH \${s}${top#/}\${s}owned)"$'\n'"set(y [["
    parent_project 'project(parent LANGUAGES CXX)' 'add_subdirectory("${HARM_SOURCE}" word-chain)'
    snapshot "$out/before"
    run cmake -S "$parent" -B "$b/build" "-DHARM_SOURCE=$src" || true
    expect_not_owned
    case_end "$b/build"
}

# cpack_absolute VARIABLE: configured with VARIABLE an absolute folder, cpack fails
# and writes nothing there.
cpack_absolute() {
    snapshot "$out/before"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF "-D$1=$c/abs a\$b=c/$1"
    must cmake --build "$b/build" -j "$jobs"
    if run_in "$b/build" cpack; then bad "cpack packed with $1 absolute"; fi
    case_end "$b/build"
}
case_cpack-mandir() { cpack_absolute CMAKE_INSTALL_MANDIR; }
case_cpack-docdir() { cpack_absolute CMAKE_INSTALL_DOCDIR; }

# A relative install folder that climbs out of the package with "..": cpack fails,
# and writes nothing where it points.
case_cpack-climb() {
    local up
    up=$(printf '../%.0s' {1..40})
    snapshot "$out/before"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF "-DCMAKE_INSTALL_MANDIR=$up${c#/}/climb"
    must cmake --build "$b/build" -j "$jobs"
    if run_in "$b/build" cpack; then bad "cpack packed with an install folder climbing out"; fi
    case_end "$b/build"
}

# A packaging prefix that climbs out, and a package name that is a path: cpack
# fails, and writes nothing where they point.
cpack_setting() { # VARIABLE VALUE
    snapshot "$out/before"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF "-D$1=$2"
    must cmake --build "$b/build" -j "$jobs"
    if run_in "$b/build" cpack; then bad "cpack packed with $1=$2"; fi
    case_end "$b/build"
}
case_cpack-prefix() { cpack_setting CPACK_PACKAGING_INSTALL_PREFIX "/$(printf '../%.0s' {1..40})${c#/}/prefix"; }
case_cpack-name() { cpack_setting CPACK_PACKAGE_FILE_NAME "$(printf '../%.0s' {1..40})${c#/}/named"; }

# A staging folder that is a link: cpack fails, writing nothing through it.
case_cpack-staging-link() {
    mkdir -p "$(R "$c/victim")"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF
    must cmake --build "$b/build" -j "$jobs"
    ln -s "$c/victim" "$(R "$b/build/_CPack_Packages")"
    snapshot "$out/before"
    if run_in "$b/build" cpack; then bad "cpack packed through a link at _CPack_Packages"; fi
    case_end "$b/build"
}

# Another name (a hard link) of a file of the user's where the checksum goes: cpack
# makes its own file, and the user's is unchanged.
case_cpack-hard-link() {
    local name
    canary "$c/victim"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF
    must cmake --build "$b/build" -j "$jobs"
    name=$(sed -n 's/^project(word-chain VERSION \([0-9.]*\).*/word-chain-\1/p' "$(R "$src/CMakeLists.txt")")-Linux-$(uname -m).tar.gz
    ln "$(R "$c/victim/canary")" "$(R "$b/build/$name.sha256")"
    snapshot "$out/before"
    must_in "$b/build" cpack
    case_end "$b/build"
}

# Links planted where the package and its checksum go: cpack fails, writes nothing
# through them, and leaves them.
case_cpack-link() {
    local name file
    canary "$c/victim"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF
    must cmake --build "$b/build" -j "$jobs"
    name=$(sed -n 's/^project(word-chain VERSION \([0-9.]*\).*/word-chain-\1/p' "$(R "$src/CMakeLists.txt")")-Linux-$(uname -m).tar.gz
    for file in "$name" "$name.sha256"; do
        rm -f "$(R "$b/build/$name")" "$(R "$b/build/$name.sha256")"
        ln -s "$c/victim/canary" "$(R "$b/build/$file")"
        snapshot "$out/before"
        if run_in "$b/build" cpack; then bad "cpack packed through a link at $file"; fi
        [[ $(readlink "$(R "$b/build/$file")") == "$c/victim/canary" ]] || bad "cpack removed the link at $file"
        case_end "$b/build"
    done
}

# A multi-config build's configuration named to point outside: refused before any
# folder of that name is made.
case_config-name() {
    snapshot "$out/before"
    must_not cmake -S "$src" -B "$b/build" -G "Ninja Multi-Config" \
        "-DCMAKE_CONFIGURATION_TYPES=Release;../../escaped"
    case_end "$b/build"
}

# A CMakeFiles that is a link: refused, and configure writes nothing through it but
# the two files CMake itself writes there before any line of word-chain's runs.
case_cmakefiles-link() {
    mkdir -p "$(R "$b/build")" "$(R "$c/victim")"
    ln -s "$c/victim" "$(R "$b/build/CMakeFiles")"
    snapshot "$out/before"
    must_not cmake -S "$src" -B "$b/build"
    case_end "$b/build" "$c/victim/cmake.check_cache" "$c/victim/pkgRedirects"
}

case_dist() {
    local name index=$out/dist.index dir odd=$c/'out ;#"]]'$'\n''x'
    name=word-chain-$(sed -n 's/^project(word-chain VERSION \([0-9.]*\).*/\1/p' "$(R "$src/CMakeLists.txt")")
    canary "$c/victim"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF
    mkdir -p "$(R "$odd")"
    # Stat data older than the files' own, which git status would refresh.
    git --no-optional-locks -C "$(R "$src")" ls-files -z | (cd "$(R "$src")" && xargs -0 touch -d @1000000000 --)
    cp "$(R "$src/.git/index")" "$index"
    for dir in "$b/build" "$odd"; do
        ln -s "$c/victim/canary" "$(R "$dir/$name.part.tar")"
    done
    snapshot "$out/before"
    must cmake --build "$b/build" --target dist
    must sh "$src/packaging/dist.sh" "$src" "$name" "$odd"
    for dir in "$b/build" "$odd"; do
        [[ -f $(R "$dir/$name.tar.gz") ]] || bad "dist made no package in $dir"
        [[ $(readlink "$(R "$dir/$name.part.tar")") == "$c/victim/canary" ]] ||
            bad "dist removed or replaced the link planted at $dir/$name.part.tar"
    done
    cmp -s "$index" "$(R "$src/.git/index")" || bad "dist changed the checkout's .git/index"
    case_end "$b/build" "$odd"
}

# A link to a folder planted at the package's name: dist refuses, moving nothing there.
case_dist-folder-link() {
    local name
    name=word-chain-$(sed -n 's/^project(word-chain VERSION \([0-9.]*\).*/\1/p' "$(R "$src/CMakeLists.txt")")
    mkdir -p "$(R "$c/victim")"
    must cmake -S "$src" -B "$b/build" -DBUILD_TESTING=OFF
    ln -s "$c/victim" "$(R "$b/build/$name.tar.gz")"
    snapshot "$out/before"
    if run_in "$b/build" cmake --build . --target dist; then bad "dist packed through a link at $name.tar.gz"; fi
    case_end "$b/build"
}

case_cdpath() {
    local decoy=$c/decoy script dir n=0 landed args hook=$top/cd-hook.bash
    # Every folder of the checkout's top, and those CI makes, in a folder CDPATH names.
    mkdir -p "$(R "$decoy")/build-ci/gcc-static" "$(R "$c/cd")"
    for dir in "$(R "$src")"/* "$(R "$src")"/.[!.]*; do
        if [[ -d $dir && ${dir##*/} != .git ]]; then mkdir -p "$(R "$decoy")/${dir##*/}"; fi
    done
    (cd "$(R "$decoy")" && find . | sort) >"$out/decoy.before"
    # Read by bash before the script (its path expanded, so it holds no $): the
    # script's first cd is recorded, and ends it.
    cat >"$(R "$hook")" <<'EOF'
cd() {
    local want
    want=$(unset CDPATH; builtin cd "$@" >/dev/null 2>&1 && pwd -P) || want="(none)"
    builtin cd "$@" >/dev/null 2>&1 || true
    printf '%s\n%s\n' "$(pwd -P)" "$want" >"$HARM_CD_LOG"
    kill -KILL $$
}
EOF
    # Without the hook, the scripts would run to their end.
    run_in "$src" env "CDPATH=$decoy" "BASH_ENV=$hook" "HARM_CD_LOG=$c/cd/0.log" bash -c 'cd . && exit 0' || true
    if [[ $(head -n 1 "$(R "$c/cd/0.log")" 2>/dev/null) != "$src" ]]; then
        bad "the hook that ends a script at its first cd does not work"
        return
    fi
    snapshot "$out/before"
    while IFS= read -r script; do
        n=$((n + 1))
        args=()
        case $script in
        bench/debian.sh) args=(trixie "$c/no-root") ;;
        tests/word-chain.sh) args=(output /bin/true) ;;
        esac
        run_in "$src" env "CDPATH=$decoy" "BASH_ENV=$hook" "HARM_CD_LOG=$c/cd/$n.log" \
            bash "$script" "${args[@]}" || true
        if [[ ! -f $(R "$c/cd/$n.log") ]]; then
            bad "$script never reached a cd"
            continue
        fi
        mapfile -t landed <"$(R "$c/cd/$n.log")"
        if [[ ${landed[0]} != "${landed[1]}" || ${landed[0]} == "$decoy"* ]]; then
            bad "with CDPATH=$decoy, $script went to ${landed[0]}, not ${landed[1]}"
        fi
    done < <(cd "$(R "$src")" && grep -lE '^[^#]*(^|[^[:alnum:]_-])cd ' .ci/run .ci/*.sh bench/*.sh tests/*.sh |
        while IFS= read -r script; do
            if [[ $(head -n 1 "$script") == '#!'*bash ]]; then echo "$script"; fi
        done)
    ((n > 0)) || bad "found no script that cds"
    (cd "$(R "$decoy")" && find . | sort) | cmp -s - "$out/decoy.before" || bad "a script wrote in $decoy"
    case_end "$c/cd"
}

case_read-only() {
    mount --bind "$(R "$src")" "$(R "$src")"
    mount -o remount,bind,ro "$(R "$src")"
    if run touch "$src/written"; then bad "the read-only mount took a write"; fi
    snapshot "$out/before"
    must cmake -S "$src" -B "$b/build"
    must cmake --build "$b/build" -j "$jobs"
    must ctest --test-dir "$b/build" -j "$jobs" --output-on-failure --no-tests=error
    must env "DESTDIR=$c/dest" cmake --install "$b/build"
    if ! run_in "$b/build" cpack; then bad "cpack failed (see $log)"; fi
    must cmake --build "$b/build" --target dist
    umount "$(R "$src")"
    case_end "$b/build" "$c/dest"
}

ran=0
for harm_case in "${cases[@]}"; do
    [[ $harm_case =~ ${WORD_CHAIN_CI_CASES:-.} ]] || continue
    echo "== harm: $harm_case"
    ran=$((ran + 1))
    before=${#failures[@]}
    case_start
    "case_$harm_case"
    ((${#failures[@]} > before)) || echo "== harm: $harm_case: nothing harmed"
done
((ran)) || fail "harm: WORD_CHAIN_CI_CASES=$WORD_CHAIN_CI_CASES names no case of: ${cases[*]}"
if ((${#failures[@]})); then
    printf 'ci: harm: %s\n' "${failures[@]}" >&2
    fail "harm: ${#failures[@]} failures in the cases above"
fi
echo "== harm: $ran cases harmed nothing"
