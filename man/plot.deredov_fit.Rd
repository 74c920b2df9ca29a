\name{plot.deredov_fit}
\alias{plot.deredov_fit}
\title{Plot a parentage analysis}
\description{
\code{type = "trace"} and \code{"density"} (or \code{"both"}) show the
traces and posterior densities of \code{E1}, \code{E2}, \code{beta} and
\code{us} (\code{coda}); \code{type = "assignment"} shows, for every
offspring in order of decreasing confidence, the posterior probability of
its most probable pair, dam and sire; \code{type = "sibships"} (a run with
latent parents, \code{\link{sibships}}) shows the offspring ordered by
consensus maternal and paternal group, with the probability of a shared dam
above the diagonal and of a shared sire below it.

The trace and density plots of several parameters fill several pages. On
the screen R asks before each new page; on a file device that writes one
file, give the file name a page number, as in \code{png("fit-\%d.png")},
or every page but the last is overwritten (\code{pdf()} keeps all pages in
one file).
}
\usage{
\method{plot}{deredov_fit}(x, type = c("both", "trace", "density", "assignment", "sibships"), ...)
}
\arguments{
  \item{x}{a \code{"deredov_fit"} object.}
  \item{type}{\code{"both"}, \code{"trace"}, \code{"density"},
    \code{"assignment"} or \code{"sibships"}.}
  \item{...}{passed to the underlying plot functions.}
}
\value{\code{x}, invisibly.}
\examples{
sim <- simulate_parentage(n_offspring = 10, n_dams = 6, n_sires = 6,
                          n_loci = 6, seed = 3)
dat <- prepare_data(sim$genotypes, sim$candidates)
fit <- run_parentage(dat, nitt = 400, burnin = 100, thin = 3, seed = 1)
plot(fit, type = "assignment")
plot(fit, type = "trace")
# every page of the trace and density plots in its own file
png(file.path(tempdir(), "fit-\%d.png"))
plot(fit)
dev.off()
}
