// The full-layout record of frame 1 of the statistics tests' 5 x 4 fixture, region x 2..4,
// y 2..3 (9 2 9 / 4 7 3): worked out by hand, shared by the layout and program tests.
#pragma once

inline constexpr char kFiveByFourRecord[] = "Frame  1\r\n\r\n"
                                            "Rectangular Region Area\t: ( 2, 2 ) to ( 4, 3 )\r\n\r\n"
                                            "Location of center of mass\t: ( 2.97059, 2.41176 )\r\n\r\n"
                                            "Location of max intensity\t: ( 2, 2 )\r\n\r\n"
                                            "Location of min intensity\t: ( 3, 2 )\r\n\r\n"
                                            "Intensity Levels :\tmax\t: 9\r\n"
                                            "\t\t\tmin\t: 2\r\n"
                                            "\t\t\ttotal\t: 34\r\n"
                                            "\t\t\tavg\t: 5.66667\r\n"
                                            "\t\t\tsigma\t: 3.07679\r\n\r\n"
                                            "Number of Pixels in Region\t: 6         \r\n"
                                            "------------------------------------------\r\n\r\n";
