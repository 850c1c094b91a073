#pragma once

class Presentation;
class QWidget;
class Slideshow;

// The popup menu's About and Guide commands: each opens a new dialog owned
// by owner and returns when it has closed; the dialog is released then.
void openAbout(Slideshow &show, const Presentation &presentation, QWidget *owner);
void openGuide(Slideshow &show, const Presentation &presentation, QWidget *owner);
