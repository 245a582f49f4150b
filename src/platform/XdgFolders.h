// Special folders of the user and of the machine, found by their shell folder numbers (CSIDL).
// The numbers are those the settings, projection and companion-program code has always used;
// on Linux they are mapped onto the XDG base and user directories.
#pragma once

#include <QString>

/// Shell special-folder numbers that the programs ask for.
enum : int {
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5,
    CSIDL_MYDOCUMENTS = 12,
    CSIDL_MYMUSIC = 13,
    CSIDL_MYVIDEO = 14,
    CSIDL_DESKTOPDIRECTORY = 16,
    CSIDL_FONTS = 20,
    CSIDL_TEMPLATES = 21,
    CSIDL_APPDATA = 26,
    CSIDL_LOCAL_APPDATA = 28,
    CSIDL_INTERNET_CACHE = 32,
    CSIDL_COMMON_APPDATA = 35,
    CSIDL_WINDOWS = 36,
    CSIDL_SYSTEM = 37,
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_MYPICTURES = 39,
    CSIDL_PROFILE = 40,
    CSIDL_PROGRAM_FILES_COMMON = 43,
    CSIDL_COMMON_DOCUMENTS = 46,
};

/// \brief The folder of a special-folder number, without a trailing separator; empty when the
/// system has no such folder. The folder is not created and need not exist yet.
///
/// Application data (26) and local application data (28) are the XDG data home
/// ($XDG_DATA_HOME, else ~/.local/share); common application data (35) and common documents (46)
/// the first of $XDG_DATA_DIRS (else /usr/local/share); documents, desktop, music, videos and
/// pictures the XDG user directories; the profile is the home folder; program files (38) is /opt.
/// The Windows and system folders (36, 37) and common files (43) have no counterpart: empty.
QString GetSpecialFolder(int CSIDL);
