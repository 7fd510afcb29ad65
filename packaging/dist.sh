#!/bin/sh
# Makes the source package from a git checkout: the files git tracks at HEAD, less
# those marked export-ignore, under one top folder NAME/. A copy of the work tree
# would take in builds, notes and editor files, and their times; this gives the same
# bytes for the same commit whoever makes it, wherever, whatever their git settings:
# the settings git archive reads are pinned, the checkout's own attributes file is
# left behind by archiving from a bare clone that shares its objects, and gzip -n
# stores no name or time.
# Usage: dist.sh SOURCE-DIR NAME OUTPUT-DIR
set -eu
# cd would print the folder it found through CDPATH into the paths taken below.
unset CDPATH
src=$1 name=$2
# git -C resolves a relative path from the source folder, not from here.
out=$(cd "$3" && pwd)

fail() {
    echo "word-chain: dist: $*" >&2
    exit 1
}

command -v git >/dev/null 2>&1 || fail "git is missing; the source package is made with git archive"
# A source folder inside some other checkout (an unpacked package, say) is not one.
[ -e "$src/.git" ] || fail "$src is not a git checkout; make the source package from one"
# git says why it refuses (another user's folder, say) before this line does.
top=$(git -C "$src" rev-parse --show-toplevel) || fail "git can't read the checkout $src"
[ "$(cd "$top" && pwd -P)" = "$(cd "$src" && pwd -P)" ] ||
    fail "$src is not the top of its git checkout; make the source package from there"
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "word-chain: dist: tracked files have uncommitted changes; the package holds HEAD" >&2
fi

commit=$(git -C "$src" rev-parse --verify 'HEAD^{commit}')

# Written aside and renamed, so a failure never leaves a partial package behind.
part=$out/$name.part
bare=$(mktemp -d)
trap 'rm -rf "$bare"; rm -f "$part.tar" "$part.tar.gz" "$part.sha256"' EXIT
git -c init.defaultBranch=main clone -q --bare --shared "$top" "$bare/repo.git"
git -C "$bare/repo.git" -c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null \
    -c tar.umask=0022 archive --format=tar --prefix="$name/" -o "$part.tar" "$commit"
gzip -9 -n -c "$part.tar" >"$part.tar.gz"
sum=$(sha256sum "$part.tar.gz")
printf '%s  %s\n' "${sum%% *}" "$name.tar.gz" >"$part.sha256"
mv "$part.tar.gz" "$out/$name.tar.gz"
mv "$part.sha256" "$out/$name.tar.gz.sha256"
echo "word-chain: dist: $out/$name.tar.gz"
