// Writes an XML document as plain text without a document tree: the caller opens and closes
// elements and adds texts in document order; the writer keeps the lines with their depths and
// writes the whole document in one pass (declaration, header lines, root element, indented
// body) to a stream, a file or a string, in UTF-8, UTF-16 or code page 1250.
//
// Texts and attribute values are escaped here, so that no drawing text can break the document:
// "&", "<" and ">" become references, as do quotation marks, tabs and line ends inside
// attribute values and carriage returns in texts; characters XML cannot carry at all (control
// characters other than tab and line ends, unpaired surrogates, U+FFFE and U+FFFF) are refused
// with EXmlWriteError. In code page 1250 a character the code page lacks is written as a
// character reference, never as "?".
#pragma once

#include "SysErrors.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

/// \brief A text XML cannot carry, a name that is no XML name, an EndNode without an open
/// element, or a stream or file that cannot be written.
class EXmlWriteError : public Exception
{
public:
    using Exception::Exception;
};

/// \brief Attributes of one element, each value escaped as XML requires.
class TXmlAttributes
{
public:
    TXmlAttributes() = default;
    TXmlAttributes(std::initializer_list<std::pair<QString, QString>> aItems);
    /// \brief Adds name="value"; EXmlWriteError for a name that is no XML name or a value with a
    /// character XML cannot carry.
    TXmlAttributes &Add(const QString &aName, const QString &aValue);
    bool IsEmpty() const noexcept { return FText.isEmpty(); }
    /// \brief The attributes as written inside a start tag, separated by blanks.
    const QString &Text() const noexcept { return FText; }

private:
    QString FText;
};

/// \brief Escapes a text for element content; EXmlWriteError for characters XML cannot carry.
QString XmlEscapeText(const QString &aText);
/// \brief Escapes a text for an attribute value in double quotation marks.
QString XmlEscapeAttribute(const QString &aText);

/// \brief Builds an XML document line by line and writes it in one pass.
class TXMLStringWriter
{
public:
    /// \brief Output encodings; the declaration names them "UTF-8", "UTF-16" and "windows-1250".
    enum class TXMLEncode { enUTF8, enUTF16, enDefault };

    /// \brief Writes one line of the document followed by the line end.
    class TWriter
    {
    public:
        TWriter(TXMLEncode aEncoding, const QString &aEndLineChars);
        virtual ~TWriter();
        virtual void Write(const QString &aLine) = 0;

    protected:
        QString fEndLineChars;
        TXMLEncode fEncoding;
    };

    /// \brief Encodes the lines and writes the bytes to a stream it does not own.
    class TStreamWriter : public TWriter
    {
    public:
        TStreamWriter(TXMLEncode aEncoding, const QString &aEndLineChars, QIODevice *aStream);
        void Write(const QString &aLine) override;

    private:
        QIODevice *fStream;
    };

    /// \brief Collects the lines as characters (no encoding applied).
    class TStringBuilderWriter : public TWriter
    {
    public:
        TStringBuilderWriter(TXMLEncode aEncoding, const QString &aEndLineChars);
        void Write(const QString &aLine) override;
        const QString &Str() const noexcept { return fStr; }

    private:
        QString fStr;
    };

    /// \brief A writer for the root element aRootName with the attributes aAttributes
    /// (namespace declarations, for example); indent 2 spaces, UTF-8.
    explicit TXMLStringWriter(const QString &aRootName, const TXmlAttributes &aAttributes = TXmlAttributes());

    int Indent() const noexcept { return fIndent; }
    void SetIndent(int aIndent) { fIndent = aIndent; }
    QChar IndentChar() const noexcept { return fIndentChar; }
    void SetIndentChar(QChar aChar) { fIndentChar = aChar; }
    const QString &RootName() const noexcept { return fRootName; }
    void SetRootName(const QString &aName);
    TXMLEncode Encoding() const noexcept { return fEncoding; }
    void SetEncoding(TXMLEncode aEncoding) { fEncoding = aEncoding; }

    /// \brief No indentation and no line ends: the whole document becomes one line.
    void DisableIndent() { fIndent = -1; }
    /// \brief A line written unchanged after the declaration, before the root start tag (a
    /// comment or a processing instruction the caller makes).
    void AddHeader(const QString &aValue);

    /// \brief Opens aNodeName; a non-empty aText follows on a line of its own, one level deeper.
    void BeginNode(const QString &aNodeName, const QString &aText = QString(),
                   const TXmlAttributes &aAttributes = TXmlAttributes());
    /// \brief Closes the innermost open element; EXmlWriteError when none is open.
    void EndNode();
    /// \brief One whole element on one line: an empty-element tag when aText is empty.
    void BeginEndNode(const QString &aNodeName, const QString &aText = QString(),
                      const TXmlAttributes &aAttributes = TXmlAttributes());
    /// \brief A text line at the current depth.
    void AddXMLText(const QString &aText);

    /// \brief Writes the document to aStream at its position; EXmlWriteError when it fails.
    void SaveTo(QIODevice *aStream);
    /// \brief Writes the document to the file aFileName through a temporary file beside it, which
    /// replaces the target only when complete; a target that is not a regular file is refused.
    void SaveTo(const QString &aFileName);
    /// \brief The whole document as text.
    QString AsString();

private:
    void WriteAll(TWriter &aWriter);
    int Depth() const noexcept { return int(fLevels.size()); }

    int fIndent = 2;
    QChar fIndentChar = u' ';
    QStringList fHeader;
    QString fRootName;
    QString fRootAttributes;
    TXMLEncode fEncoding = TXMLEncode::enUTF8;
    std::vector<QString> fLevels;
    std::vector<std::pair<int, QString>> fData;
};
