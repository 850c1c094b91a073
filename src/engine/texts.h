#pragma once

#include <QString>

// The program's name, the same in both languages: the title of the windows
// that carry no translated one, and the name it gives the desktop.
inline constexpr char ProgramName[] = "Vistrel";

// Every text the program writes, in both languages. The language is chosen
// at the moment a text is written, so callers pass the current flag.
enum class TextId {
    // Window and welcome line
    MainCaption,
    WelcomeLine,
    // Tooltips
    HintInterval,
    HintUpDown,
    HintDirBox,
    HintOpen,
    HintBye,
    HintPlay,
    HintPrev,
    HintNext,
    HintRandom,
    HintSubDir,
    HintFullScreen,
    // Menu captions
    MenuNext,
    MenuPrevious,
    MenuRandom,
    MenuFullScreen,
    MenuSubDir,
    MenuAbout,
    MenuGuide,
    MenuBye,
    MenuInterface,
    MenuPlaying,
    MenuPaused,
    // Messages written by the slideshow
    ReadingFiles,       // %1 = number of files so far
    ReadingDirectories, // %1 = number of directories so far
    NoImagesAfterScan,
    NoImagesToShow,
    BadImageFile,
    StatusPlaying,
    StatusPaused,
    SettingInterval,    // %1 = the interval text
    CannotReadDirectory, // %1 = directory, %2 = reason
    // Button faces, in the order of the faces: what a button does or shows
    // now; then, for a greyed button, the command's name where it differs
    FaceOpen, FaceBye, FacePrev, FaceNext, FaceSubDir, FaceRand, FaceFullScr, FacePlaying, FacePaused,
    FaceSubDirGreyed, FaceRandGreyed, FacePlayGreyed,
    // Dialogs
    ChooseDirectory,
    AboutCaption,
    AboutVersion,        // %1 = the program's version
    AboutCopyright,
    AboutMailPrompt,
    AboutWebLabel,
    AboutWebAddress,
    Count
};

// The text of id in English or Chinese. Placeholders (%1, %2) are filled by
// the caller with QString::arg.
QString text(TextId id, bool chinese);

// The raw row, for the check that no row is missing a language.
const char *englishText(TextId id);
const char *chineseText(TextId id);
