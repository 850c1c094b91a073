#include "texts.h"

#include <array>

namespace {

struct Row
{
    TextId id;
    const char *english;
    const char *chinese;
};

// Texts are the program's own, spelling included ("plese"), since users
// and documentation quote them. Two say that there are no pictures: the
// scan's result, "No Images to show", and the one an empty playlist shows
// when asked for a picture, "No images to show"; they are told apart by
// the capital (in Chinese by more), and both are quoted as they are.
// The welcome line's "1.00" is part of the greeting users know, not the
// program's version, which the About box shows.
constexpr std::array<Row, static_cast<size_t>(TextId::Count)> rows{{
    {TextId::MainTitle, "Vistrel", "维斯卓(Vistrel)"},
    {TextId::WelcomeLine, "Welcome to Vistrel 1.00. Free software, (c) 2026 the Vistrel developers.",
     "欢迎使用Vistrel 版本1.00 自由软件，版权所有 (c) 2026 Vistrel 开发者。"},

    {TextId::HintInterval, "Setting the interval(Up and down arrow)", "设定播放间隔(上下箭头）"},
    {TextId::HintUpDown, "Setting the interval (Up and down arrow)", "设定播放间隔(上下箭头）"},
    {TextId::HintDirectory, "Show the current directory", "显示当前目录"},
    {TextId::HintOpen, "Open a directory (Ctrl+O)", "打开目录(Ctrl+O)"},
    {TextId::HintBye, "GoodBye (Ctrl+X)", "下次再见"},
    {TextId::HintPlay, "Paused (Ctrl+P)", ""},
    {TextId::HintPrev, "Play the previous picture (left arrow)", "播上一张图片(左箭头）"},
    {TextId::HintNext, "Play the next picture (right arrow)", "播下一张图片（右箭头）"},
    {TextId::HintRandom, "Random play (Ctrl+R)", "随机播放（Ctrl+R)"},
    {TextId::HintSubDir, "Include all subdirectories (Ctrl+S)", "包含所有子目录中的图片(Ctrl+S)"},
    {TextId::HintFullScreen, "Full screen play (Ctrl+F)", "全屏幕播放(Ctrl+F)"},

    {TextId::CommandNext, "Next", "播下一张"},
    {TextId::CommandPrevious, "Previous", "播上一张"},
    {TextId::CommandRandom, "Random", "随机播放"},
    {TextId::CommandFullScreen, "Full screen", "全屏播放"},
    {TextId::CommandSubDir, "Subdirectory", "含子目录"},
    {TextId::CommandAbout, "About", "关于"},
    {TextId::CommandGuide, "Guide", "向导"},
    {TextId::CommandBye, "bye (Ctrl+X)", "下次再见"},
    {TextId::CommandInterface, "Chinese interface", "英文界面"},
    {TextId::CommandPlaying, "Playing", "正在播放"},
    {TextId::CommandPaused, "Paused", "正在暂停"},

    {TextId::ReadingFiles, "Reading %1 files. Please wait...", "正在读第%1个文件。请等待... "},
    {TextId::ReadingDirectories, "Reading %1 directories. Please wait...", "正在读第%1个目录。请等待..."},
    {TextId::NoImagesAfterScan, "No Images to show", "该目录没有图片要显示"},
    {TextId::NoImagesToShow, "No images to show", "改目录没有图片要显示。"},
    {TextId::BadImageFile, "This is a bad image file.", "该图像文件不能读。"},
    {TextId::StatusPlaying, "Playing ", "正在播放"},
    {TextId::StatusPaused, "Paused @ ", "正在暂停"},
    {TextId::SettingInterval, "Setting interval to %1 second(s)", "设置间隔为%1秒"},
    {TextId::CannotReadDirectory, "Cannot read the directory \"%1\": %2", "无法读取目录“%1”：%2"},

    {TextId::FaceOpen, "Open", "打开目录"},
    {TextId::FaceBye, "Bye", "下次再见"},
    {TextId::FacePrev, "Prev", "播上一张"},
    {TextId::FaceNext, "Next", "播下一张"},
    {TextId::FaceSubDir, "SubDir", "含子目录"},
    {TextId::FaceRand, "Rand", "随机播放"},
    {TextId::FaceFullScr, "FullScr", "全屏播放"},
    {TextId::FacePlaying, "Playing", "正在播放"},
    {TextId::FacePaused, "Paused", "正在暂停"},
    {TextId::FaceSubDirGreyed, "Recursive", "含子目录"},
    {TextId::FaceRandGreyed, "Random", "随机播放"},
    {TextId::FacePlayGreyed, "Play/Pause", "播放/暂停"},

    {TextId::ChooseDirectory, "Choose a Directory", "请选择一目录"},
    {TextId::AboutTitle, "About Vistrel", "关于维斯卓"},
    {TextId::AboutVersion, "Version%1", "版本号：%1"},
    {TextId::AboutCopyright, "Copyright (C) 2026 the Vistrel developers", "版权所有 (C) 2026 Vistrel 开发者"},
    {TextId::AboutMailPrompt, "If you like this program or have comments plese email", "电子邮件:"},
    {TextId::AboutWebLabel, "WWW:", "互联网址:"},
    {TextId::AboutWebAddress, "Not available. Please email", "暂时没有"},
    {TextId::AboutOk, "OK", "确定"},
}};

const Row &row(TextId id)
{
    return rows[static_cast<size_t>(id)];
}

// The table is indexed by id: a row out of place is a build error, not a
// wrong text at run time.
constexpr bool rowsInOrder()
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (static_cast<size_t>(rows[i].id) != i)
            return false;
    return true;
}
static_assert(rowsInOrder(), "text rows must follow the order of TextId");

} // namespace

QString text(TextId id, bool chinese)
{
    return QString::fromUtf8(chinese ? row(id).chinese : row(id).english);
}

const char *englishText(TextId id)
{
    return row(id).english;
}

const char *chineseText(TextId id)
{
    return row(id).chinese;
}
