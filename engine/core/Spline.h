#pragma once
// Shape-preserving C1 piecewise-quadratic interpolation: the rhythmogram is
// resampled with it and its power spectrum refined with it. Unlike a cubic spline
// it adds no overshoot, so a monotone run of intervals stays monotone and a
// straight run stays straight.
#include <span>
#include <vector>

namespace strovel {

class TShapeSpline {
public:
    // One interval [x_k, x_(k+1)]: left of the knot the curve leaves x_k with
    // curvature `c1`, right of it it reaches x_(k+1) with curvature `c2`.
    struct Piece {
        int flag = 0;  // -1, 0 or 1
        double knot = 0.0;
        double c1 = 0.0;
        double c2 = 0.0;
    };

    // At least three nodes with increasing x; otherwise EEngineError.
    TShapeSpline(std::span<const double> x, std::span<const double> y);

    // `points` equally spaced values from the first to the last node; the first
    // and last are exactly the end nodes' y.
    std::vector<double> evaluate(int points) const;

    // Node slopes (change of y per whole interval) after limiting, and the pieces.
    const std::vector<double>& slopes() const { return s_; }
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    void initialSlopes();
    void flagIntervals();
    void limitSlopes();
    void buildPieces();

    std::vector<double> x_, y_, s_;
    std::vector<Piece> pieces_;
};

}  // namespace strovel
