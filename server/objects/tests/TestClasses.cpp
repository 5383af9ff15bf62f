#include "TestClasses.h"

#include "server/objects/CallContext.h"
#include "server/objects/Errors.h"
#include "server/objects/Object.h"
#include "server/objects/Values.h"

#include "number/Errors.h"
#include "number/Number.h"

namespace orbisk::objects::testing {
namespace {

ClassDef kopf() {
    ClassDef c;
    c.name = "Test.Kopf";
    c.global = "TKOPF";
    c.new_id = counter_id("TCNT", {"KOPF"});
    c.property("Name", Type::Text, {{}, 1}, window_form)
        .property("Menge", Type::Number, {{}, 2})
        .property("Datum", Type::Date, {{}, 3})
        .property("Aktiv", Type::Boolean, {{}, 4})
        .property("Bemerkung", Type::Text, {{"B"}, 0})
        .relationship_def("Positionen", "Test.Pos", "Posnr");
    c.before_save = [](CallContext&, Object& self) {
        if (self.get("Name") == "FEHLER") throw ObjectError(wire::error::bad_arguments, "refused");
    };
    // Doubles Menge and answers the old value in its by-reference argument.
    c.instance_method("Verdoppeln", 1, [](CallContext&, Object* self, Arguments& args) {
        const std::string old = self->get("Menge");
        self->set("Menge", (mumps::Number::parse(old) * mumps::Number::from_int(2)).to_string());
        if (!args.empty()) args[0] = wire::Value::number(mumps::canonical(old));
        return wire::Value::empty();
    });
    // Swaps its first two arguments; the third comes back as it was.
    c.class_method("Tausch", 3, [](CallContext&, Object*, Arguments& args) {
        args.resize(3);
        std::swap(args[0], args[1]);
        return wire::Value::text("getauscht");
    });
    // A list of n rows, answered as its list handle.
    c.class_method("MachListe", 1, [](CallContext& cx, Object*, Arguments& args) {
        std::vector<std::string> rows;
        const auto n = mumps::Number::parse(argument(args, 0)).to_int();
        for (std::int64_t i = 1; i <= n; ++i) rows.push_back("Zeile " + std::to_string(i));
        return wire::Value::number(std::to_string(cx.new_list(std::move(rows))));
    });
    // Reads a list made by MachListe; the list goes with the result set.
    c.query_def("Zeilen", {"Zeile"}, [](CallContext& cx, const std::vector<std::string>& args) {
        std::vector<Row> rows;
        const auto number = static_cast<std::uint32_t>(mumps::Number::parse(args.at(0)).to_int());
        if (const auto* list = cx.list(number)) {
            for (const std::string& r : *list) rows.push_back({wire::Value::text(r)});
            cx.free_list_at_close(number);
        }
        return rows;
    });
    // Every header: id and Name, in id order.
    c.query_def("Alle", {"ID", "Name"}, [](CallContext& cx, const std::vector<std::string>&) {
        std::vector<Row> rows;
        store::Subscripts subs{""};
        while (!(subs[0] = cx.store().order("TKOPF", subs, 1)).empty())
            rows.push_back({key_value(subs[0]), wire::Value::text(cx.open("Test.Kopf", subs[0])->get("Name"))});
        return rows;
    });
    // The same rows written as they travel, read by one scan.
    c.query_rows("AlleGeschrieben", {"ID", "Name"}, [](CallContext& cx, const std::vector<std::string>&, wire::RowWriter& out) {
        cx.store().scan("TKOPF", {}, {}, {}, [&](const store::Subscripts& below, std::string_view node) {
            if (below.size() != 1) return true;
            out.row();
            put_key(out, below[0]);
            out.text(node.substr(0, node.find('`')));
            return true;
        });
    });
    // The same, failing at the first header named FEHLER after the rows before it are written.
    c.query_rows("BisFehler", {"ID", "Name"}, [](CallContext& cx, const std::vector<std::string>&, wire::RowWriter& out) {
        cx.store().scan("TKOPF", {}, {}, {}, [&](const store::Subscripts& below, std::string_view node) {
            if (below.size() != 1) return true;
            if (node.starts_with("FEHLER")) throw mumps::MError(mumps::ErrorCode::Undefined, "^TKOPF(" + below[0] + ")");
            out.row();
            put_key(out, below[0]);
            out.text(node.substr(0, node.find('`')));
            return true;
        });
    });
    return c;
}

ClassDef pos() {
    ClassDef c;
    c.name = "Test.Pos";
    c.global = "TPOS";
    c.property("Posnr", Type::Number, {{}, 1}).property("Text", Type::Text, {{}, 2});
    // The initial value is the position number; it comes back marked as taken.
    c.on_new = [](CallContext&, Object& self, wire::Value& initial) {
        self.set("Posnr", to_m(initial));
        if (initial.kind != wire::ValueKind::Empty) initial = wire::Value::text("vergeben " + to_m(initial));
    };
    return c;
}

}  // namespace

void register_test_classes(ClassRegistry& registry) {
    registry.add(kopf());
    registry.add(pos());
}

}  // namespace orbisk::objects::testing
