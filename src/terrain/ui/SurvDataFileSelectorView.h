// The dialog "Wybór": the files of a working folder matching a mask, each with its name (an ini
// key of the file, or its first line) and, for the current row, its description (an ini section
// of numbered lines, or the block between the file's first two "%%" lines). The user opens or
// deletes a file from it. The section window lists its section files this way.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TCGrid;

class TfrmSurvDataFileSelectorView : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSurvDataFileSelectorView(QWidget *aParent = nullptr);

    /// \name Set by the caller before Execute
    ///@{
    QString Mask;    ///< file mask, such as "*.prt"
    QString ProjDir; ///< the folder to list, with a trailing "/"
    QString NamSect; ///< ini section of a file's name; empty: the name is the file's first line
    QString NamKey;  ///< ini key of a file's name in NamSect
    QString OpSect;  ///< ini section of the description ("0", "1", ...); empty: the "%%" block
    ///@}
    /// \brief The result: the full path of the chosen file; empty when nothing was chosen.
    QString FileName;

    TCGrid *StringGrid1 = nullptr;
    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr; ///< "Otwórz"
    QPushButton *Button2 = nullptr; ///< "Kasuj"
    QPushButton *Button3 = nullptr; ///< "Anuluj"

    /// \brief Lists the files, shows the current row's description and shows the dialog modally;
    /// true when a file was chosen (its path in FileName).
    bool Execute();
    /// \brief Fills the grid with the files of ProjDir + Mask and shows the first one's description.
    void FillFileList();
    /// \brief The current row's file into FileName and its description into the memo.
    void StringGrid1Click();
    /// \brief "Otwórz" (and a double click on a row): chooses the current row's file.
    void Button1Click();
    /// \brief "Kasuj": deletes the current row's file after the question.
    void Button2Click();
    /// \brief "Anuluj".
    void Button3Click();

    /// \brief The answer of the dialog in place of the user (tests): gets the filled dialog and
    /// acts on it (a click of its buttons) instead of showing it. An empty hook shows the dialog.
    using TSelectorHook = std::function<void(TfrmSurvDataFileSelectorView &aView)>;
    static TSelectorHook SetSelectorHook(TSelectorHook aHook);

public:
    void done(int aResult) override;

private:
    /// \brief The description of a file: ini lines of OpSect, or the "%%" block.
    QStringList Description(const QString &aPath) const;
    /// \brief The name of a file: the ini key, or the first line.
    QString NameOf(const QString &aPath) const;
    bool Ok = false;
};
