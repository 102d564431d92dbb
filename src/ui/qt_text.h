#pragma once
// The program's wide text as Qt's text and back.

#include <QString>

#include <string>

namespace corvasta::ui {

inline QString to_qt(const std::wstring& text) { return QString::fromStdWString(text); }
inline std::wstring from_qt(const QString& text) { return text.toStdWString(); }

}  // namespace corvasta::ui
