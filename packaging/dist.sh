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
# Every command that reads the checkout reads only: git status, say, would otherwise
# refresh and rewrite its .git/index.
# git says why it refuses (another user's folder, say) before this line does.
top=$(git --no-optional-locks -C "$src" rev-parse --show-toplevel) || fail "git can't read the checkout $src"
[ "$(cd "$top" && pwd -P)" = "$(cd "$src" && pwd -P)" ] ||
    fail "$src is not the top of its git checkout; make the source package from there"
if [ -n "$(git --no-optional-locks -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "word-chain: dist: tracked files have uncommitted changes; the package holds HEAD" >&2
fi

commit=$(git --no-optional-locks -C "$src" rev-parse --verify 'HEAD^{commit}')
# mv would move the package into a folder, or one that a link names, of its name.
for file in "$out/$name.tar.gz" "$out/$name.tar.gz.sha256"; do
    if [ -L "$file" ] || [ -d "$file" ]; then
        fail "$file is a link or a folder, where the package would go astray; remove it"
    fi
done

# Made aside, each a new file of its own (mktemp never takes a name that is there,
# a link included), then renamed, so that a failure leaves no partial package; on
# the way out only those are removed.
bare='' tar='' gz='' sum=''
cleanup() {
    if [ -n "$bare" ]; then rm -rf "$bare"; fi
    for file in "$tar" "$gz" "$sum"; do
        if [ -n "$file" ]; then rm -f "$file"; fi
    done
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
bare=$(mktemp -d "$out/.$name.git.XXXXXX")
tar=$(mktemp "$out/.$name.tar.XXXXXX")
gz=$(mktemp "$out/.$name.tar.gz.XXXXXX")
sum=$(mktemp "$out/.$name.tar.gz.sha256.XXXXXX")
git --no-optional-locks -c init.defaultBranch=main clone -q --bare --shared "$top" "$bare/repo.git"
git -C "$bare/repo.git" -c core.autocrlf=false -c core.eol=lf -c core.attributesFile=/dev/null \
    -c tar.umask=0022 archive --format=tar --prefix="$name/" -o "$tar" "$commit"
gzip -9 -n -c "$tar" >"$gz"
digest=$(sha256sum "$gz")
printf '%s  %s\n' "${digest%% *}" "$name.tar.gz" >"$sum"
# mktemp makes its files for the owner alone; the packages are as any new file is.
mode=$(printf '%o' $((0666 & ~$(umask))))
chmod "$mode" "$gz" "$sum"
mv "$gz" "$out/$name.tar.gz"
gz=''
mv "$sum" "$out/$name.tar.gz.sha256"
sum=''
echo "word-chain: dist: $out/$name.tar.gz"
