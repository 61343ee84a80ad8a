/*
 * Reduces the causes to the first, to mend first; with none, the open's own words.
 */
#include "PortDiagnosis.h"

PortProblem openProblem(PortFacts &facts, const QString &name, const OpenFailure &failure)
{
    const QList<PortProblem> found = portProblems(facts, name, failure);
    return found.isEmpty() ? PortProblem::system(failure.text) : found.first();
}
