#pragma once

#include "pausingdialog.h"

#include <functional>

class Presentation;
class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// The address the About dialog offers for comments. A neutral project
// address: the dialog opens "mailto:" + this.
inline constexpr char ContactAddress[] = "vistrel@example.org";

// The About dialog: the emblem, the program's name and version, the
// copyright line and the contact link. Its texts follow the program's
// language at the moment it opens; the show is held still while it is open.
class AboutBox : public PausingDialog
{
    Q_OBJECT

public:
    // Hands a URL to the desktop (the user's mail program for "mailto:").
    using UrlOpener = std::function<bool(const QUrl &url)>;

    AboutBox(Slideshow &show, const Presentation &presentation, QWidget *owner);

    // Tests put a seam here instead of the desktop's URL handler.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPanel();
    QLabel *label(const char *name) const;
    void retranslate(bool chinese);
    void placeLabel(QLabel *label, QPoint topLeft, int width, int pixelSize);

    // A link lights up under the pointer, and goes dark again when the
    // pointer moves on over the panel.
    void lightLink(QLabel *link);
    void darkenLinks();
    void mailContact();

    const Presentation &m_presentation;
    UrlOpener m_openUrl;
    QFrame *m_panel = nullptr;
    QPushButton *m_okButton = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_comments = nullptr;
    QLabel *m_www = nullptr;
};
