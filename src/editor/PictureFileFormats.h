// The picture formats the program reads beyond Qt's own image readers: each file extension with
// its description and the loader of the graphic class registered for it. Libraries register their
// formats at start-up (the FreeImage formats are one such set); the raster loading asks here when
// Qt's readers cannot load a file.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

/// \brief Loads a file into an image; false (the image as it was) when it cannot.
using TPictureLoader = std::function<bool(const QString &FileName, QImage &Image)>;

/// \brief One registered extension.
struct TPictureFileFormat
{
    /// \brief Lower case, without the dot ("pcx").
    QString Extension;
    QString Description;
    /// \brief Name of the graphic class that registered it ("TFreeImageGraphic").
    QString GraphicClass;
    TPictureLoader Load;
};

/// \brief Registers an extension (the dot and the case do not matter) for a graphic class; an
/// extension may be registered by several classes, the first registration answers.
void RegisterFileFormat(const QString &Extension, const QString &Description, const QString &GraphicClass,
                        TPictureLoader Load);
/// \brief Removes every registration of the graphic class.
void UnregisterGraphicClass(const QString &GraphicClass);
/// \brief The registrations in their order.
std::vector<TPictureFileFormat> RegisteredFileFormats();
/// \brief Loads the file with the class registered for its extension; false when no class is
/// registered for it or the class cannot load it.
bool LoadRegisteredPicture(const QString &FileName, QImage &Image);
