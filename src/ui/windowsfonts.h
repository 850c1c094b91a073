#pragma once

// The windows ask for fonts by their Windows names ("MS Sans Serif",
// "Arial", "Comic Sans MS"); this maps each to free stand-ins of similar
// metrics, with a CJK font for the Chinese texts.
void substituteWindowsFonts();
