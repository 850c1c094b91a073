#pragma once

#include <QString>

// The program's name, the same in both languages: the title wherever no
// translated one is shown, and the name it gives the desktop.
inline constexpr char ProgramName[] = "Vistrel";

// Every text the program writes, in both languages. The language is chosen
// at the moment a text is written, so callers pass the current flag.
enum class TextId {
    // The main title and the welcome line
    MainTitle,
    WelcomeLine,
    // Hints, shown over the controls
    HintInterval,
    HintUpDown,
    HintDirectory,
    HintOpen,
    HintBye,
    HintPlay,
    HintPrev,
    HintNext,
    HintRandom,
    HintSubDir,
    HintFullScreen,
    // The commands' names
    CommandNext,
    CommandPrevious,
    CommandRandom,
    CommandFullScreen,
    CommandSubDir,
    CommandAbout,
    CommandGuide,
    CommandBye,
    CommandInterface,
    CommandPlaying,
    CommandPaused,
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
    // The faces of the commands, in their order: what a command does or
    // shows now; then, for a disabled one, its name where it differs
    FaceOpen, FaceBye, FacePrev, FaceNext, FaceSubDir, FaceRand, FaceFullScr, FacePlaying, FacePaused,
    FaceSubDirGreyed, FaceRandGreyed, FacePlayGreyed,
    // Choosing a folder, and the About texts
    ChooseDirectory,
    AboutTitle,
    AboutVersion,        // %1 = the program's version
    AboutCopyright,
    AboutMailPrompt,
    AboutWebLabel,
    AboutWebAddress,
    AboutOk,
    Count
};

// The text of id in English or Chinese. Placeholders (%1, %2) are filled by
// the caller with QString::arg.
QString text(TextId id, bool chinese);

// The raw row, for the check that no row is missing a language.
const char *englishText(TextId id);
const char *chineseText(TextId id);
