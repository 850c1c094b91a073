#pragma once

#include <QTranslator>

// Qt's own texts in the interface's language: the folder dialog's labels
// and buttons, the key names of the menu's shortcuts, the edit menu of the
// directory box, the buttons of a message box. Qt's Chinese translation is
// installed while the interface is Chinese and removed while it is English,
// so a window opened after a switch speaks the new language.
class QtTranslation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QtTranslation() override;

    void apply(bool chinese);

private:
    // Texts Qt's catalogue leaves English (the folder dialog's file types),
    // and key names it calls otherwise than the program's own texts (the
    // arrows, which the hints and the Guide call 左箭头 and 右箭头).
    class Amendments : public QTranslator
    {
    public:
        using QTranslator::QTranslator;
        QString translate(const char *context, const char *sourceText, const char *disambiguation,
                          int n) const override;
        bool isEmpty() const override { return false; }
    };

    QTranslator m_translator;
    Amendments m_amendments;
    bool m_installed = false;
};
