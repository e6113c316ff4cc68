/*
 * Holds the string keys by which actions are registered and found. A mistyped constant fails to
 * compile, while a mistyped literal would only fail at the lookup, so callers should use the
 * constants. As inline variables they are one object each for the whole program, which needs
 * C++17.
 */
#pragma once

#include <QString>

// The names under which the main window registers the client's actions in
// the action registry; menus, buttons and pages look them up by these.
namespace Action {

inline const QString PLAY = QStringLiteral("play");
inline const QString NEXTTRACK = QStringLiteral("nextTrack");
inline const QString PREVIOUSTRACK = QStringLiteral("previousTrack");
inline const QString MUTE = QStringLiteral("mute");
inline const QString SHUFFLE = QStringLiteral("shuffle");
// Three separate keys for repeating, not one key with a state.
inline const QString CANCELREPEAT = QStringLiteral("cancelRepeat");
inline const QString REPEAT = QStringLiteral("repeat");
inline const QString REPEATONCE = QStringLiteral("repeatOnce");
inline const QString NEWPLAYLIST = QStringLiteral("newPlaylist");
inline const QString MANAGEUSER = QStringLiteral("manageUser");
inline const QString SHAREMUSIC = QStringLiteral("shareMusic");
inline const QString TRACKS = QStringLiteral("tracks");
inline const QString ALBUMS = QStringLiteral("albums");
inline const QString ARTISTS = QStringLiteral("artists");
inline const QString COMPOSERS = QStringLiteral("composers");
inline const QString CONDUCTORS = QStringLiteral("conductors");
inline const QString RADIO = QStringLiteral("radio");
// The key's text differs from the constant's name here and in the next line. Code or data that
// spells the text out must use it exactly as it stands.
inline const QString ADDFAVSTATION = QStringLiteral("addTuneineFavStations");
inline const QString FAVSTATION = QStringLiteral("tuneineFavStations");
inline const QString WE7 = QStringLiteral("we7");
inline const QString DEEZER = QStringLiteral("deezer");
inline const QString QUEUE = QStringLiteral("queue");
inline const QString EDITPREFS = QStringLiteral("editPreferences");
inline const QString MANAGEROOMS = QStringLiteral("manageRooms");
inline const QString SELECTMASTER = QStringLiteral("selectMaster");
inline const QString ABOUT = QStringLiteral("about");
inline const QString NETWORKCONFIG = QStringLiteral("networkConfig");
inline const QString ADMIN = QStringLiteral("admin");
inline const QString HELP = QStringLiteral("help");
// Written with a hyphen, unlike the other keys, which are plain or camel case.
inline const QString HELP_FAQ = QStringLiteral("help-faq");
// The checks come in two pairs, plain and beta. The keys with and without "Software" are different
// actions, so one cannot replace the other.
inline const QString CHECKSOFTWAREUPDATES = QStringLiteral("checkSoftwareUpdates");
inline const QString CHECKUPDATES = QStringLiteral("checkUpdates");
inline const QString CHECKBETASOFTWAREUPDATES = QStringLiteral("checkBetaSoftwareUpdates");
inline const QString CHECKBETAUPDATES = QStringLiteral("checkBetaUpdates");

}
