#pragma once

#include <QString>

// Accepts text dragged from other programs onto the main dialog and hands it to its owner. The main
// dialog's drag events feed it; the owner implements OnTextDropped.
class TBTextTarget
{
public:
    virtual ~TBTextTarget() = default;

protected:
    virtual void OnTextDropped(QString text) = 0;
};
