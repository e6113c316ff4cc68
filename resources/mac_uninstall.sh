#!/bin/sh
# Removes what the Orvane installation put down, and nothing else: the
# programs Orvane, OrvaneSource and Tracer in the folder of the program file
# given (never the folder itself), the "orvane" and "Orvane" entries of the
# user's configuration and data folders, and this script.
# Usage: <script> <path of Orvane, OrvaneSource or Tracer>

app=$1
echo "App bundle is at $app"

case "$app" in
    "" | /)
        echo "Refusing to uninstall: no program path given" >&2
        exit 2 ;;
esac
if [ -d "$app" ] || [ ! -f "$app" ]; then
    echo "Refusing to uninstall: $app is not a program file" >&2
    exit 2
fi
case "${app##*/}" in
    Orvane | OrvaneSource | Tracer) ;;
    *)
        echo "Refusing to uninstall: $app is not one of our programs" >&2
        exit 2 ;;
esac

case "$app" in
    */*) folder=${app%/*} ;;
    *) folder=. ;;
esac
[ -n "$folder" ] || folder=/

# Stops the processes running exactly this program file; a program of the
# same name elsewhere is left alone.
stop_program() {
    [ -e "$1" ] || return 0
    target=$(readlink -f -- "$1") || return 0
    [ -n "$target" ] || return 0
    for exe in /proc/[0-9]*/exe; do
        running=$(readlink -- "$exe" 2>/dev/null) || continue
        [ "$running" = "$target" ] || continue
        pid=${exe#/proc/}
        pid=${pid%/exe}
        [ "$pid" = "$$" ] && continue
        kill -TERM "$pid" 2>/dev/null
    done
}

stop_program "$folder/Orvane"
stop_program "$folder/OrvaneSource"

sleep 5

echo "Deleting Orvane files"
for program in Orvane OrvaneSource Tracer; do
    if [ ! -d "$folder/$program" ]; then
        rm -f -- "$folder/$program"
    fi
done

echo "Deleting plists"
# Run with administrator rights through pkexec, the entries are those of
# the user who asked, not root's.
home=$HOME
if [ -n "$PKEXEC_UID" ]; then
    home=$(getent passwd "$PKEXEC_UID" | cut -d: -f6)
fi
config=$XDG_CONFIG_HOME
data=$XDG_DATA_HOME
if [ -n "$home" ] && [ "$home" != / ]; then
    [ -n "$config" ] || config=$home/.config
    [ -n "$data" ] || data=$home/.local/share
fi
for base in "$config" "$data"; do
    [ -n "$base" ] || continue
    rm -rf -- "$base/orvane" "$base/Orvane"
done

rm -f -- "$0"
echo "Done uninstalling"
