// The CAD program's view as features steer it: centre the view on a point, zoom to a rectangle,
// pan MicroStation's view, zoom to the entity an attribute link names, and read where the current
// view is. Each routine drives the platform's own view commands (automation calls, typed
// commands, MicroStation key-ins and BASIC macros); on the built-in editor (50) the editor's view.
//
// Coordinates come northing (CAD y) first. Results: 1 done, 0 not done, -100 the platform has no
// such operation. Every routine opens the connection when none is open and closes what it opened.
// Numbers go into commands in the invariant form: 6 decimals for centres and pans, 4 for zoom
// windows (a value that reads back as 0 without a minus sign).
#pragma once

#include <QString>

/// \brief Centres the view on (X, Y, Z); the view height becomes the current height times Ratio
/// where the platform can say so (AutoCAD family over automation, MicroStation V8's zoom about a
/// point, TurboCAD, the editor). MicroStation V8 with CadUstnUsePanForZoomCenter pans instead: the
/// user clicks after the prompt "msgPanClick". The AutoCAD family tries, in order, ZoomCenter
/// with VIEWSIZE times Ratio, the active viewport's Center (Ratio 1 only), a window of the
/// screen's shape (IntelliCAD) and a typed centre zoom that keeps the height.
int ZoomCadCenter(double Y, double X, double Z, double Ratio);

/// \brief Zooms to the rectangle with the corners (X1, Y1) and (X2, Y2): the key-in "WINDOW AREA
/// EXTENDED" on MicroStation (1, 2), the application's ZoomWindow or a typed zoom on the AutoCAD
/// family (12, 21), the editor's zoom window (50); -100 elsewhere (platform 11 included).
int ZoomCadWindow(double Y1, double X1, double Y2, double X2);

/// \brief Pans MicroStation's view to (X, Y, Z). Without a prompt the key-in "PAN VIEW n;xy=..."
/// is sent and the result is 0; with one, the command "PAN VIEW n" starts with the point as its
/// first data point and the user clicks where it goes (over automation on V8, else a BASIC macro,
/// whose result is returned). On other platforms ZoomCadCenter with Ratio 1.
int PanCadView(const QString &aPrompt, double Y, double X, double Z);

/// \brief Finds the entity whose handle the link text holds (decimal or hexadecimal digits) and,
/// as asked, zooms to its bounding box (a point's box widened to 4 x 4 units), highlights it and
/// makes it the selection. Every outcome is told on the CAD program's command line. The text
/// reaches the CAD program only as the handle of an automation lookup.
void ZoomToLinkedObject(const QString &aLink, bool DoZoom, bool DoHighlight, bool DoSelect);

/// \brief The centre (Y, X) and the size (Width, Height) of the current view: MicroStation V8's
/// last view, the active viewport of the AutoCAD family (12, 21), the editor's view (50). 0 when
/// the link runs without automation (the editor aside) or a call fails; -100 elsewhere.
int GetCadViewCenterSize(double &Y, double &X, double &Width, double &Height);
