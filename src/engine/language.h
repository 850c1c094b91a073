#pragma once

#include <QString>

// True when a locale name stands for Chinese as written in China
// ("zh_CN", "zh_CN.UTF-8", "zh_Hans_CN", "zh-CN"); Taiwan, Hong Kong,
// Singapore and every other language give English.
bool isChineseOfChina(const QString &localeName);

// The locale the user asked for, as the C library reads it: LC_ALL, else
// LC_MESSAGES, else LANG; empty when none is set.
QString userLocaleName();
