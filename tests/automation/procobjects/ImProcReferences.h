// OpenCV references of the image operations, shared by the processing-object tests and the
// image-processing sheet tests in the program: frames as CV_64F matrices.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace improc_reference {

// Correlation with a square kernel given row by row, anchor at its centre, edges replicated.
inline cv::Mat Correlate(const cv::Mat& src, std::vector<double> taps)
{
    const int side = int(std::lround(std::sqrt(double(taps.size()))));
    cv::Mat out;
    cv::filter2D(src, out, CV_64F, cv::Mat(side, side, CV_64F, taps.data()), cv::Point(side / 2, side / 2), 0,
                 cv::BORDER_REPLICATE);
    return out;
}

// Erode, dilate, open or close with the "| Vert" mask.
inline cv::Mat VertMorph(const cv::Mat& src, int op, int iterations)
{
    const cv::Mat vert = (cv::Mat_<uchar>(3, 3) << 0, 1, 0, 0, 1, 0, 0, 1, 0);
    cv::Mat out;
    cv::morphologyEx(src, out, op, vert, cv::Point(1, 1), iterations);
    return out;
}

inline cv::Mat SobelMagnitude(const cv::Mat& src)
{
    cv::Mat gx, gy, out;
    cv::Sobel(src, gx, CV_64F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(src, gy, CV_64F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::magnitude(gx, gy, out);
    return out;
}

// Sums of 2 x 2 blocks starting every third column and every second row (bin 2 x 2, x skip 1).
inline cv::Mat BinTwoByTwoEveryThirdColumn(const cv::Mat& m)
{
    cv::Mat r(m.rows / 2, m.cols / 3, CV_64F);
    for (int j = 0; j < r.rows; ++j)
        for (int i = 0; i < r.cols; ++i)
            r.at<double>(j, i) = m.at<double>(2 * j, 3 * i) + m.at<double>(2 * j, 3 * i + 1) +
                                 m.at<double>(2 * j + 1, 3 * i) + m.at<double>(2 * j + 1, 3 * i + 1);
    return r;
}

// The value as a float result holds it.
inline cv::Mat AsFloat(const cv::Mat& m)
{
    cv::Mat f, d;
    m.convertTo(f, CV_32F);
    f.convertTo(d, CV_64F);
    return d;
}

} // namespace improc_reference
