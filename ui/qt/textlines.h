#pragma once
// The lines of the main window's text area, without the widget: the newest lines, at most nMaxLines
// of them and at most nMaxCharacters characters in all, a place in them (line and column) and the
// text between two places. The text area draws these lines itself and keeps its caret and selection
// as two such places.

#include <QString>
#include <compare>
#include <cstddef>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

// A place between two characters: the line and the number of characters before it on that line.
struct TextPosition {
    int nLine = 0;
    int nColumn = 0;
    auto operator<=>(const TextPosition&) const = default;
};

class CTextLines {
public:
    explicit CTextLines(int nMaxLines, qsizetype nMaxCharacters = std::numeric_limits<qsizetype>::max())
        : m_nMaxLines(nMaxLines), m_nMaxCharacters(nMaxCharacters) {}

    // Adds a line after the last one; the oldest lines go while there are more than nMaxLines or more
    // than nMaxCharacters characters in all (the newest line always stays). The lines that go are
    // added to *pGone, oldest first, when it is given.
    void Append(QString line, std::vector<QString>* pGone = nullptr);
    void Clear();

    int Count() const { return static_cast<int>(m_lines.size()); }
    // The characters of all lines, line ends not counted.
    qsizetype Characters() const { return m_nCharacters; }
    const QString& Line(int nLine) const { return m_lines[static_cast<size_t>(nLine)]; }
    const std::deque<QString>& Lines() const { return m_lines; }

    // The first and the last place; the last is after the last character (the first when empty).
    TextPosition Start() const { return {}; }
    TextPosition End() const;
    // The nearest place that exists.
    TextPosition Clamped(TextPosition pos) const;

    // The text from one place to another (either order), lines joined by line feeds.
    QString Text(TextPosition from, TextPosition to) const;
    // All lines joined by line feeds.
    QString Text() const { return Text(Start(), End()); }

    // Moves by one character, stepping over line ends as over a character.
    TextPosition NextCharacter(TextPosition pos) const;
    TextPosition PreviousCharacter(TextPosition pos) const;
    // Moves by whole lines (negative: up), keeping the column where the line is long enough.
    TextPosition LinesAway(TextPosition pos, int nLines) const;
    // The start of the next word, or the end of the line, or the next line's start.
    TextPosition NextWord(TextPosition pos) const;
    // The start of this word or of the word before, or the end of the line before.
    TextPosition PreviousWord(TextPosition pos) const;
    // The word around a place (letters, digits and '_'), or the one character there if it is none.
    std::pair<TextPosition, TextPosition> WordAt(TextPosition pos) const;

private:
    const int m_nMaxLines;
    const qsizetype m_nMaxCharacters;
    std::deque<QString> m_lines;
    qsizetype m_nCharacters = 0;
};
