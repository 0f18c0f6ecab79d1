// The experiment's ROI list of CExpSettings and its download to the controller,
// with the orientation (flip, reverse, rotate) the processing library applies
// to the frames. User-interface thread.
#include "experiment/ExpSettings.h"

#include "hardware/ControllerTable.h"

#include <algorithm>

using ostrel::alias::BeginRoiList;
using ostrel::alias::EndRoiList;
using ostrel::alias::ResetRois;

void CExpSettings::ClearRois(RoiList* list)
{
    (list ? *list : m_rois).clear();
    // The count follows the own list's count variable whichever list was cleared.
    m_roiCount = 0;
}

// The count is a variable of its own, not the size of m_rois. head receives the address of the
// live list, so later changes to the regions show through it.
int16_t CExpSettings::GetRoiCount(const RoiList** head) const
{
    if (head) *head = &m_rois;
    return m_roiCount;
}

// Regions are numbered from 1, and an n of 0 or less gives the first one. On false neither roi nor
// the groups are written.
bool CExpSettings::GetRoi(ExpRoi& roi, int16_t* xGroup, int16_t* yGroup, int16_t n) const
{
    if (m_roiCount == 0 || m_roiCount < n) return false;
    const std::size_t index = n <= 0 ? 0 : std::size_t(n - 1);
    if (index >= m_rois.size()) return false;
    roi = m_rois[index];
    if (xGroup) *xGroup = int16_t(roi.xGroup);
    if (yGroup) *yGroup = int16_t(roi.yGroup);
    return true;
}

bool CExpSettings::StoreRoi(const int32_t region[6], int16_t n, bool append, bool copyFirst)
{
    return StoreRoi(ExpRoi{region[0], region[1], region[2], region[3], region[4], region[5]}, n, append,
                    copyFirst);
}

// Changes the list first and downloads it afterwards, so false from the download means a region
// was left out on the controller while the list here keeps the new region.
bool CExpSettings::StoreRoi(const ExpRoi& roi, int16_t n, bool append, bool copyFirst)
{
    ControllerFunctionTable* c = GetCurrentController();
    const int16_t countBefore = m_roiCount;
    if (append) {
        m_rois.push_back(roi);
    } else {
        // Overwriting a region that does not exist would write through nothing.
        if (n < 1 || n > m_roiCount || std::size_t(n) > m_rois.size()) return false;
        m_rois[std::size_t(n - 1)] = roi;
    }
    const bool anyRoi = c && (c->GetUseRoiY(c) || c->GetUseRoiX(c));
    if (m_swBinning != 0 || anyRoi) {
        m_xBinValue = roi.xGroup;
        m_yBinValue = roi.yGroup;
    }
    if (copyFirst && !m_rois.empty()) {
        const ExpRoi& first = m_rois.front();
        // Bounded by the count from before the call: when a third region is appended to two, the
        // loop reaches only the second, and the new one keeps its own x range.
        const std::size_t last =
            std::min<std::size_t>(m_rois.size(), std::size_t(std::max<int16_t>(countBefore, 0)));
        for (std::size_t i = 1; i < last; ++i) {
            m_rois[i].xStart = first.xStart;
            m_rois[i].xEnd = first.xEnd;
            m_rois[i].xGroup = first.xGroup;
            // In mode 1 every region keeps its own y group; the x range and x group are shared in
            // all modes.
            if (m_roiMode != 1) m_rois[i].yGroup = first.yGroup;
        }
    }
    if (append) ++m_roiCount;
    if (hw::IsZenluxMode()) return true;
    return DownloadRois(c);
}

// Later regions move down by one number. Nothing is downloaded here, so the controller keeps its
// old list until the next DownloadRois.
bool CExpSettings::RemoveRoi(int16_t n)
{
    if (n < 1 || n > m_roiCount || std::size_t(n) > m_rois.size()) return false;
    m_rois.erase(m_rois.begin() + (n - 1));
    m_roiCount = int16_t(std::max(0, m_roiCount - 1));
    return true;
}

// Answers false when r lies wholly inside a stored region that has other groups. For example,
// 10..20 on both axes with group 2 fails against 1..100 with group 1; a region that only partly
// overlaps passes.
bool CExpSettings::FindRoi(const ExpRoi& r) const
{
    for (const ExpRoi& node : m_rois) {
        if (node == r) continue;
        const bool inside = r.xStart >= node.xStart && r.xStart < node.xEnd && r.xEnd <= node.xEnd &&
                            r.xEnd > node.xStart && r.yStart >= node.yStart && r.yStart < node.yEnd &&
                            r.yEnd <= node.yEnd && r.yEnd > node.yStart;
        if (inside && (r.xGroup != node.xGroup || r.yGroup != node.yGroup)) return false;
    }
    return true;
}

// Sends the given list, or the own one when list is null. A region that FindRoi refuses is skipped
// and makes the answer false, but the others still go out.
bool CExpSettings::DownloadRois(ControllerFunctionTable* c, const RoiList* list)
{
    if (!c) return true;
    // A copy: the binned-size sets below never touch the list, but the caller's may be the own list.
    const RoiList regions = list ? *list : m_rois;

    if (m_roiHold) {
        // The run's frames keep the geometry it started with: the list goes to the
        // controller when the run ends, and the next run takes it.
        m_roiPending = true;
        // Gives the answer the real download would give, without changing the controller.
        return AcceptedForDownload(c, regions);
    }
    // Read before the reset so that the same switches can be set again once the new list is begun.
    const int32_t useX = c->GetUseRoiX(c);
    const int32_t useY = c->GetUseRoiY(c);
    (c->*ResetRois)(c);
    (c->*BeginRoiList)(c);
    if (!regions.empty()) {
        c->SetUseRoiX(c, useX);
        c->SetUseRoiY(c, useY);
    } else {
        // No region is the whole chip unbinned: the groups of the regions cleared go with them.
        SetBinned(c, false, 1);
        SetBinned(c, true, 1);
    }
    bool all = true;
    for (const ExpRoi& node : regions) {
        SetBinned(c, false, node.xGroup);
        SetBinned(c, true, node.yGroup);
        // The data's x axis runs along the detector's y axis in a rotated frame, so the groups
        // change places and replace the pair just set.
        if (Rotated(c)) {
            SetBinned(c, false, node.yGroup);
            SetBinned(c, true, node.xGroup);
        }
        const ExpRoi sent = ControllerRegion(c, node);
        if (FindRoi(sent))
            c->AddRoi(c, sent.yStart, sent.xStart, sent.yEnd, sent.xEnd);
        else
            all = false;
    }
    (c->*EndRoiList)(c);
    c->SetupExperiment(c);
    return all;
}

// Undoes flip and reverse in the frame's own orientation, then the rotation. On a 100 wide, 50
// high detector with rotation alone, x 1..10, y 1..20 becomes x 81..100, y 1..10. The groups are
// passed on unchanged.
ExpRoi CExpSettings::ControllerRegion(ControllerFunctionTable* c, const ExpRoi& node) const
{
    int32_t width = c->GetDetectorXDim(c);
    int32_t height = c->GetDetectorYDim(c);
    const bool rotated = Rotated(c), flipped = Flipped(c);
    if (rotated) std::swap(width, height);
    int32_t xs = node.xStart, xe = node.xEnd, ys = node.yStart, ye = node.yEnd;
    if (flipped) {
        // Mirroring a one-based inclusive range also exchanges its ends: with height 100, 1..20
        // becomes 81..100.
        const int32_t s = height - ye + 1, e = height - ys + 1;
        ys = s;
        ye = e;
    }
    if (m_reverse) {
        const int32_t s = width - xe + 1, e = width - xs + 1;
        xs = s;
        xe = e;
    }
    if (rotated) {
        // The detector width is read again: the rotated frame's rows run along it.
        const int32_t detectorWidth = c->GetDetectorXDim(c);
        const int32_t newYs = xs, newYe = xe;
        xs = detectorWidth - ye + 1;
        xe = detectorWidth - ys + 1;
        ys = newYs;
        ye = newYe;
    }
    return ExpRoi{xs, xe, node.xGroup, ys, ye, node.yGroup};
}

bool CExpSettings::AcceptedForDownload(ControllerFunctionTable* c, const RoiList& regions) const
{
    bool all = true;
    for (const ExpRoi& node : regions)
        all = FindRoi(ControllerRegion(c, node)) && all;
    return all;
}

// Releasing sends at most one download, however many were asked for during the hold. The hold must
// be cleared before DownloadRois, which would otherwise only mark the list as pending again.
void CExpSettings::HoldRoiDownloads(ControllerFunctionTable* c, bool hold)
{
    if (hold) {
        m_roiHold = true;
        return;
    }
    const bool pending = m_roiHold && m_roiPending;
    m_roiHold = false;
    m_roiPending = false;
    if (pending && c && !hw::IsZenluxMode()) DownloadRois(c);
}

// Adds to the end of m_backup, while RestoreRois reads from its start, so call ClearRoiBackup
// before taking another backup.
bool CExpSettings::BackupRois()
{
    m_backupCount = m_roiCount;
    for (int16_t n = 1; n <= m_roiCount; ++n) {
        ExpRoi roi;
        int16_t xg = 0, yg = 0;
        if (!GetRoi(roi, &xg, &yg, n)) break;
        roi.xGroup = xg;
        roi.yGroup = yg;
        m_backup.push_back(roi);
    }
    return true;
}

bool CExpSettings::RestoreRois()
{
    ClearRois();
    const RoiList backup = m_backup;
    // Each append also downloads the list built so far, unless Zenlux mode is on.
    for (int32_t n = 1; n <= m_backupCount && std::size_t(n) <= backup.size(); ++n)
        StoreRoi(backup[std::size_t(n - 1)], int16_t(n), true, false);
    return true;
}

bool CExpSettings::ClearRoiBackup()
{
    m_backup.clear();
    m_backupCount = 0;
    return true;
}
