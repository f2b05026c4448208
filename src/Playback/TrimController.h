#pragma once
// src/Playback: the player seam and the clip editor's models.
// TrimController: the clip editor's model of one page (trim handles and
// highlights). The clip editor fills it in; until then it is an empty
// object that an edit session can point to (weakly).
//
// GUI thread only.
#include <QObject>

namespace frondel {

class TrimController : public QObject
{
    Q_OBJECT

public:
    explicit TrimController(QObject *parent = nullptr);
    ~TrimController() override;
};

} // namespace frondel
