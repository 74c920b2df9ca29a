// The pair weights of one offspring as products: a genetic weight g per
// pair times a factor per dam row and per sire column (covariate predictors
// and unsampled-parent numbers), so that the sampler sums and draws pairs
// without a logarithm and an exponential per pair.
#ifndef DEREDOV_PRODUCT_WEIGHTS_H
#define DEREDOV_PRODUCT_WEIGHTS_H

// Candidate lists with at least this many pairs get their weights as
// products (product_weights); shorter ones keep the log form, where the
// per-pair logarithm and exponential cost little beside the rest of the
// offspring's work.
constexpr int kProductPairs = 64;

// Pair weights without a logarithm and an exponential per pair (no dam-sire
// covariates). exp(D[d] + S[s] + log g) is g * exp(D[d] - max D) *
// exp(S[s] - max S) times a constant, which the categorical draw does not
// see; the slot counts multiply as in the log form. This is the same
// distribution with different rounding (a few ulps per weight, and a
// different summation order of the total: lanes within each row, then the
// rows in order), done because the per-pair log and exp, and then the
// per-pair checks and the one chain of additions, made up most of the
// sampler's time: the benchmark shows the gain.
// The order of the random draws is unchanged. It applies only when every
// positive weight stays far inside the range of normal doubles, so that
// exactly the pairs with g == 0 get weight 0, as in the log form; otherwise
// (or on any negative or non-finite input) it returns false and the caller
// uses the log form. The total of the weights goes to *p_tot and each row's
// sum to rowsum; the weights themselves are not stored: the draw forms each
// again, by the same expression, for the pairs it passes in rows whose sum is
// not 0 (product_draw).
// A predictor given on the linear scale (Dlin, Slin: the imputation's
// weights exp(predictor - shift)) gives its factors by a division instead of
// an exponential.
bool product_weights(const double* g, int nd, int ns, const double* Dp, const double* Dlin,
                     const double* Sp, const double* Slin, double Us, double Ud, double* rowf,
                     double* colf, double* rowsum, double* p_tot);

// The categorical draw of draws::categorical_with_total over the
// weights g[k] * (rowf[d] * colf[s]) that product_weights summed. A row
// whose sum is 0 holds only weights 0, which draw nothing and leave the
// total unchanged: it is skipped whole.
int product_draw(const double* g, int nd, int ns, const double* rowf, const double* colf,
                 const double* rowsum, double p_tot);

#endif
