/*
 * Keeps the lines in a deque with a running total of their characters, so Append can trim from the
 * front without recounting. Places are plain indices: when Append drops lines, a place held by a
 * caller then names a later line, and the number of lines added to pGone tells how far to shift
 * it. The methods that take a place bring it into the text first, so one that no longer exists
 * does no harm, also when there are no lines.
 */
#include "ui/qt/textlines.h"

#include <algorithm>

namespace {

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

void CTextLines::Append(QString line, std::vector<QString>* pGone) {
    m_nCharacters += line.size();
    m_lines.push_back(std::move(line));
    while (Count() > 1 && (Count() > m_nMaxLines || m_nCharacters > m_nMaxCharacters)) {
        // The size has to be taken off before the line is moved out below. With a limit of 10
        // characters, lines of 4 and 4 and a new one of 5 make 13; dropping the first leaves 9.
        m_nCharacters -= m_lines.front().size();
        if (pGone)
            pGone->push_back(std::move(m_lines.front()));
        m_lines.pop_front();
    }
}

void CTextLines::Clear() {
    m_lines.clear();
    m_nCharacters = 0;
}

TextPosition CTextLines::End() const {
    if (m_lines.empty())
        return {};
    return {Count() - 1, static_cast<int>(m_lines.back().size())};
}

// A line before the first gives the start and one past the last gives the end, whatever the
// column; otherwise just the column is limited.
TextPosition CTextLines::Clamped(TextPosition pos) const {
    if (m_lines.empty() || pos.nLine < 0)
        return {};
    if (pos.nLine >= Count())
        return End();
    return {pos.nLine, std::clamp(pos.nColumn, 0, static_cast<int>(Line(pos.nLine).size()))};
}

QString CTextLines::Text(TextPosition from, TextPosition to) const {
    from = Clamped(from);
    to = Clamped(to);
    if (to < from)
        std::swap(from, to);
    // With no lines both places are 0,0, so the empty case ends here and Line is not called.
    if (from.nLine == to.nLine)
        return m_lines.empty() ? QString() : Line(from.nLine).mid(from.nColumn, to.nColumn - from.nColumn);
    QString text = Line(from.nLine).mid(from.nColumn);
    for (int nLine = from.nLine + 1; nLine < to.nLine; ++nLine)
        text += u'\n' + Line(nLine);
    text += u'\n' + Line(to.nLine).left(to.nColumn);
    return text;
}

TextPosition CTextLines::NextCharacter(TextPosition pos) const {
    pos = Clamped(pos);
    if (m_lines.empty())
        return pos;
    if (pos.nColumn < Line(pos.nLine).size())
        return {pos.nLine, pos.nColumn + 1};
    return pos.nLine + 1 < Count() ? TextPosition{pos.nLine + 1, 0} : pos;
}

TextPosition CTextLines::PreviousCharacter(TextPosition pos) const {
    pos = Clamped(pos);
    if (pos.nColumn > 0)
        return {pos.nLine, pos.nColumn - 1};
    return pos.nLine > 0 ? TextPosition{pos.nLine - 1, static_cast<int>(Line(pos.nLine - 1).size())} : pos;
}

// The column is cut to the target line's length and the old one is not remembered: from column 10
// over a line of 4 characters, the next move starts from 4.
TextPosition CTextLines::LinesAway(TextPosition pos, int nLines) const {
    if (m_lines.empty())
        return {};
    const int nLine = std::clamp(pos.nLine + nLines, 0, Count() - 1);
    return Clamped({nLine, pos.nColumn});
}

// In "ab, cd" the stops from 0 are 2 (the comma), 4 (past comma and space) and 6.
TextPosition CTextLines::NextWord(TextPosition pos) const {
    pos = Clamped(pos);
    if (m_lines.empty())
        return pos;
    const QString& line = Line(pos.nLine);
    if (pos.nColumn == line.size())
        return NextCharacter(pos);
    int n = pos.nColumn;
    if (IsWordCharacter(line[n])) {
        while (n < line.size() && IsWordCharacter(line[n]))
            ++n;
    } else {
        ++n;
    }
    while (n < line.size() && line[n].isSpace())
        ++n;
    return {pos.nLine, n};
}

// Spaces before the place are skipped first, then one word or one other character: in "ab, cd"
// from 4 to 2, then to 0.
TextPosition CTextLines::PreviousWord(TextPosition pos) const {
    pos = Clamped(pos);
    if (pos.nColumn == 0)
        return PreviousCharacter(pos);
    const QString& line = Line(pos.nLine);
    int n = pos.nColumn;
    while (n > 0 && line[n - 1].isSpace())
        --n;
    if (n > 0 && IsWordCharacter(line[n - 1])) {
        while (n > 0 && IsWordCharacter(line[n - 1]))
            --n;
    } else if (n > 0) {
        --n;
    }
    return {pos.nLine, n};
}

std::pair<TextPosition, TextPosition> CTextLines::WordAt(TextPosition pos) const {
    pos = Clamped(pos);
    if (m_lines.empty())
        return {pos, pos};
    const QString& line = Line(pos.nLine);
    // A place at the end of a word belongs to it.
    int n = pos.nColumn;
    // The size test comes first, as line[n] does not exist at the line's end. In "ab cd", place 2
    // steps back to the b and gives 0 to 2.
    if (n == line.size() || (!IsWordCharacter(line[n]) && n > 0 && IsWordCharacter(line[n - 1])))
        --n;
    // Just an empty line gets here with -1; it yields an empty range.
    if (n < 0)
        return {pos, pos};
    if (!IsWordCharacter(line[n]))
        return {{pos.nLine, n}, {pos.nLine, n + 1}};
    int nStart = n, nEnd = n;
    while (nStart > 0 && IsWordCharacter(line[nStart - 1]))
        --nStart;
    while (nEnd < line.size() && IsWordCharacter(line[nEnd]))
        ++nEnd;
    return {{pos.nLine, nStart}, {pos.nLine, nEnd}};
}
