#pragma once

class QWidget;
class Slideshow;

// The popup menu's About and Guide commands: each opens a new dialog owned
// by owner and returns when it has closed; the dialog is released then.
void About1Click(Slideshow &show, QWidget *owner);
void GuideClick(Slideshow &show, QWidget *owner);
