/*
 * Backs the onboarding page where the user describes their role, offering preset roles with an
 * example text for each. The constructor translates the preset table once, and chips and example
 * compare those entries with the model's userRole on each read. The selection itself is not stored
 * here: choose writes to the model, whose userRoleChanged comes back as roleChanged and makes
 * bound views read again. Without a model the role counts as empty and choose does nothing.
 */
#include "ui/onboarding/AboutStep.h"

#include "foundation/AppLanguage.h"
#include "model/AppModel.h"

#include <QVariantMap>

namespace kavu {

namespace {

// Each pair is a name and its example, both passed through kavu::tr. The translated name is also
// the value choose stores, so a role saved under an older wording no longer selects a chip.
const char* const kRoles[][2] = {
    {"Líder de equipo", "Lidero un equipo de 6 personas. Tengo 1:1 semanales y una junta de seguimiento los lunes."},
    {"Ingeniería", "Desarrollo el backend de una app de pagos. Tengo dailies, revisiones de diseño técnico y sprints "
                   "de 2 semanas."},
    {"Producto", "Defino el roadmap de una app móvil. Hablo con clientes, priorizo con ingeniería y presento avances "
                 "a dirección."},
    {"Diseño", "Diseño la experiencia de un e-commerce. Tengo críticas de diseño, pruebas con usuarios y juntas con "
               "producto."},
    {"Marketing", "Llevo el marketing de una marca de consumo. Tengo juntas con agencias, reviso campañas y "
                  "presupuestos cada semana."},
    {"Ventas", "Vendo software a empresas medianas. Hago demos, negocio contratos y doy seguimiento a prospectos."},
    {"Atención a clientes", "Atiendo cuentas grandes. Tengo llamadas de seguimiento, escalo problemas y reviso "
                            "renovaciones."},
    {"Operaciones", "Coordino operaciones y proveedores. Tengo juntas de logística, reviso indicadores y doy "
                    "seguimiento a pendientes."},
    {"Recursos humanos", "Llevo reclutamiento y desarrollo del equipo. Hago entrevistas, 1:1 y evaluaciones de "
                         "desempeño."},
    {"Consultoría", "Asesoro a varios clientes a la vez. Tengo juntas de avance, talleres y entregas con fechas."},
    {"Fundador/a", "Dirijo una startup de 12 personas. Hablo con inversionistas, clientes y con cada área del "
                   "equipo."},
};

} // namespace

AboutStep::AboutStep(QObject* parent)
    : QObject(parent)
{
    for (const auto& [name, example] : kRoles)
        m_roles.push_back({kavu::tr(name), kavu::tr(example)});
}

QObject* AboutStep::modelObject() const
{
    return m_model.data();
}

void AboutStep::setModelObject(QObject* model)
{
    // An object of another type casts to null, which detaches the current model.
    setModel(qobject_cast<AppModel*>(model));
}

void AboutStep::setModel(AppModel* model)
{
    if (m_model == model)
        return;
    // The old model may live on, and its role changes must no longer raise roleChanged here.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &AppModel::userRoleChanged, this, &AboutStep::roleChanged);
    emit modelChanged();
    // Another model can hold another role, so the chips and the example are stale too.
    emit roleChanged();
}

QVariantList AboutStep::chips() const
{
    const QString role = m_model ? m_model->userRole() : QString();
    QVariantList list;
    for (const Role& preset : m_roles)
        list.append(QVariantMap{{QStringLiteral("name"), preset.name},
                                {QStringLiteral("selected"), preset.name == role}});
    return list;
}

QStringList AboutStep::roleNames() const
{
    QStringList names;
    for (const Role& preset : m_roles)
        names << preset.name;
    return names;
}

QString AboutStep::example() const
{
    // An exact match only: case, accents and spaces count.
    const QString role = m_model ? m_model->userRole() : QString();
    for (const Role& preset : m_roles)
        if (preset.name == role)
            return preset.example;
    // Reached for an empty role and for one typed freely: "ventas" does not match "Ventas".
    return kavu::tr("Lidero un equipo de 6 desarrolladores para un cliente en EE. UU. Tengo 1:1 semanales y "
                    "negociaciones de contrato.");
}

void AboutStep::choose(const QString& name)
{
    // No signal is emitted here; the chips follow once the model reports the change.
    if (m_model)
        m_model->setUserRole(name);
}

} // namespace kavu
